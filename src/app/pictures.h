#pragma once
// The buttons' pictures, drawn in code so that they show without an icon theme.
#include <QIcon>
#include <QString>

namespace glemu {

// One picture for a push button; a theme icon of that name takes precedence.
QIcon PushButtonPicture(const QString& button, const QString& theme_name);
// Four pictures for a toggle: up, disabled, pressed and down.
QIcon TogglePictures(const QString& button);
// The program's own icon.
QIcon ProgramIcon();

}  // namespace glemu
