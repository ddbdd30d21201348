#pragma once
// The buttons' pictures: SVG files of our own in the program's resources, so that they show
// without an icon theme.
#include <QIcon>
#include <QString>

namespace glemu {

// One picture for a push button, from the resource file name; a theme icon of theme_name
// takes precedence.
QIcon PushButtonPicture(const QString& picture, const QString& theme_name);
// Four pictures for a toggle: up, disabled, pressed and down. The down picture is the up one
// on a tinted ground.
QIcon TogglePictures(const QString& picture);
// Four pictures for a toggle that has a picture of its own for each state.
QIcon TogglePictures(const QString& up_picture, const QString& down_picture);
// The program's own icon.
QIcon ProgramIcon();

}  // namespace glemu
