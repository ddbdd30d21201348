/*
 * Runs the main window: it builds the controls at pixel positions, places them again on every
 * resize and routes their events to handlers. The handlers for the tree, the type switches and the
 * spin edits pass the form to callbacks in services_, and the short accessors at the end give
 * those callbacks the selected folder, switch states, columns and scale. The controls must exist
 * before events are bound or Realign runs, and both come before the tree gets its root, because
 * that selection already starts a refresh. Shared state is small: tree_width_ and browser_aligned_
 * drive the layout, terminated_ stops a second shutdown, and the last_key_ fields recognise a key
 * event already handled.
 */
#include "app/Unit1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QPixmap>
#include <QWebEngineProfile>
#include <exception>

#include "app/pictures.h"
#include "app/version.h"
#include "platform/bitmap.h"
#include "platform/files.h"
#include "preview/no_thumbnail.h"

namespace glemu {

// Points to the latest form constructed; the destructor clears it only if it still names the form
// being destroyed.
TForm1* Form1 = nullptr;

namespace {

constexpr int kTopBarHeight = 43;
constexpr int kStatusBarHeight = 19;
constexpr int kSplitterWidth = 3;
constexpr int kDesignedTreeWidth = 196;

// Decodes with Qt's file name encoding, the reverse of ToBytes, so a path taken from the tree and
// one sent to the browser are converted by the same rule.
QString FromBytes(const std::string& bytes) {
  return QFile::decodeName(QByteArray::fromStdString(bytes));
}

std::string ToBytes(const QString& text) { return QFile::encodeName(text).toStdString(); }

// The picture travels as BMP bytes in memory. QImage decodes them into its own pixels, so the byte
// vector may go when the function returns; bytes that fail to decode give an empty icon.
QIcon NoThumbnailGlyph() {
  const std::vector<std::uint8_t> bmp = NoThumbnailPicture().SaveToBytes();
  const QImage image = QImage::fromData(bmp.data(), static_cast<int>(bmp.size()), "BMP");
  return QIcon(QPixmap::fromImage(image));
}

}  // namespace

TForm1::TForm1(FormServices services) : services_(std::move(services)) {
  Form1 = this;
  SetTiffUi(this);
  // Only an absent terminate callback is filled in here. The default leaves the event loop instead
  // of ending the process, so destructors still run.
  if (!services_.terminate) {
    services_.terminate = [] { QCoreApplication::exit(0); };
  }
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Glemu   "));
  setWindowIcon(QIcon::fromTheme(QStringLiteral("glemu"), ProgramIcon()));
  QFont designed = font();
  // A size in pixels, not points, keeps the text in step with the pixel positions of the controls
  // whatever the screen's resolution.
  designed.setPixelSize(11);
  setFont(designed);
  setGeometry(33, 35, 732, 487);
  BuildControls();
  // Bound after BuildControls, so the first values set there on the spin edits reach no handler
  // and start no refresh.
  BindEvents();
  // Qt holds back the resize event of a hidden window until it is shown, so the first placement is
  // made by hand.
  Realign();
  qApp->installEventFilter(this);
  // Loading the tree's root selects it, which runs the first refresh before `FormCreate`.
  ShellTreeView1->SetRoot(QStringLiteral("rfDesktop"));
  // A failure during start-up becomes a message box here instead of an exception leaving the
  // constructor.
  Guard([this] { FormCreate(); });
}

TForm1::~TForm1() {
  qApp->removeEventFilter(this);
  // The page must go before the profile it was made with.
  delete WB1;
  WB1 = nullptr;
  delete profile_;
  // TBC1 is destroyed only after this body ends, so the registered pointer is withdrawn while its
  // object still exists.
  SetTiffComponent(nullptr);
  SetTiffUi(nullptr);
  if (Form1 == this) {
    Form1 = nullptr;
  }
}

// The group decides the kind of button: 0 gives one that springs back, anything else a toggle. The
// bounds are relative to the parent, and the caller sets the icon.
TSpeedButton* TForm1::MakeButton(QWidget* parent, const QString& name, const QString& hint,
                                 int group_index, QRect bounds) {
  auto* button = new TSpeedButton(parent, name);
  button->SetHint(hint);
  button->SetGroupIndex(group_index);
  button->SetAllowAllUp(true);
  button->setGeometry(bounds);
  return button;
}

// Parents are made before their children, and a later sibling lies above an earlier one where they
// overlap, which is why some controls are raised at the end.
void TForm1::BuildControls() {
  Sp1 = new TSplitter(this, QStringLiteral("Sp1"));
  TBC1 = std::make_unique<TTiffBitmapCmponent>();
  SetTiffComponent(TBC1.get());
  ShellTreeView1 = new TShellTreeView(this, QStringLiteral("ShellTreeView1"), services_.folders);
  Panel1 = new TPanel(this, QStringLiteral("Panel1"), true);
  Panel2 = new TPanel(Panel1, QStringLiteral("Panel2"), false);
  const QSize type_picture(56, 24);
  SB1 = MakeButton(Panel2, QStringLiteral("SB1"), QStringLiteral("Show/Hide .XAR files"), 1,
                   QRect(39, 2, 70, 34));
  SB2 = MakeButton(Panel2, QStringLiteral("SB2"), QStringLiteral("Show/Hide .CMX files"), 2,
                   QRect(111, 2, 70, 34));
  SB3 = MakeButton(Panel2, QStringLiteral("SB3"), QStringLiteral("Show/Hide .AI files"), 3,
                   QRect(183, 2, 70, 34));
  for (TSpeedButton* button : {SB1, SB2, SB3}) {
    // The pictures are looked up by object name, so renaming a button here also changes which
    // picture is asked for.
    button->setIcon(TogglePictures(button->objectName()));
    button->setIconSize(type_picture);
  }
  // XarSwitch and CmxSwitch start true, while SB3 stays up and AiSwitch starts false.
  SB1->SetDown(true);
  SB2->SetDown(true);

  profile_ = new QWebEngineProfile();  // no storage name: nothing is kept on disk
  profile_->setHttpCacheType(QWebEngineProfile::NoCache);
  profile_->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
  WB1 = new TWebBrowser(this, QStringLiteral("WB1"), profile_);

  Panel3 = new TPanel(Panel1, QStringLiteral("Panel3"), false);
  Panel3->setGeometry(1, 1, 264, 41);
  MB1 =
      MakeButton(Panel3, QStringLiteral("MB1"), QStringLiteral("Desktop"), 0, QRect(0, 1, 40, 38));
  MB2 = MakeButton(Panel3, QStringLiteral("MB2"), QStringLiteral("My Computer"), 0,
                   QRect(40, 1, 40, 38));
  MB3 =
      MakeButton(Panel3, QStringLiteral("MB3"), QStringLiteral("Network"), 0, QRect(80, 1, 40, 38));
  MB4 = MakeButton(Panel3, QStringLiteral("MB4"), QStringLiteral("My Documents"), 0,
                   QRect(120, 1, 40, 38));
  // Groups 4 and 5 make MB5 and MB6 toggles, each independent of the other; RunViewCommand reads
  // their Down state, which it does not do for MB1 to MB4.
  MB5 = MakeButton(Panel3, QStringLiteral("MB5"), QStringLiteral("Show/Hide Folders (Tab)"), 4,
                   QRect(160, 1, 40, 38));
  MB6 = MakeButton(Panel3, QStringLiteral("MB6"), QStringLiteral("Options"), 5,
                   QRect(200, 1, 40, 38));
  MB1->setIcon(PushButtonPicture(QStringLiteral("MB1"), QStringLiteral("user-desktop")));
  MB2->setIcon(PushButtonPicture(QStringLiteral("MB2"), QStringLiteral("computer")));
  MB3->setIcon(PushButtonPicture(QStringLiteral("MB3"), QStringLiteral("network-workgroup")));
  MB4->setIcon(PushButtonPicture(QStringLiteral("MB4"), QStringLiteral("folder-documents")));
  MB5->setIcon(TogglePictures(QStringLiteral("MB5")));
  MB6->setIcon(TogglePictures(QStringLiteral("MB6")));
  for (TSpeedButton* button : {MB1, MB2, MB3, MB4, MB5, MB6}) {
    button->setIconSize(QSize(24, 24));
  }

  SBNF1 = MakeButton(this, QStringLiteral("SBNF1"), QString(), 0, QRect(560, 216, 145, 73));
  SBNF1->setIcon(NoThumbnailGlyph());
  SBNF1->setIconSize(QSize(100, 50));
  SBNF1->setVisible(false);
  SBNF1->setEnabled(false);

  Panel4 = new TPanel(Panel1, QStringLiteral("Panel4"), false);
  Panel4->setGeometry(256, 5, 233, 33);
  Panel4->setVisible(false);
  SpinEdit1 = new TSpinEdit(Panel4, QStringLiteral("SpinEdit1"));
  SpinEdit1->setGeometry(56, 5, 41, 22);
  // The lower limit keeps ColumnCount at 1 or more, so it never reports zero columns.
  SpinEdit1->SetLimits(1, 1000);
  SpinEdit1->SetIncrement(1);
  SpinEdit1->SetValue(4);
  SpinEdit1->setToolTip(QStringLiteral("Number of columns"));
  SpinEdit2 = new TSpinEdit(Panel4, QStringLiteral("SpinEdit2"));
  SpinEdit2->setGeometry(176, 5, 41, 22);
  SpinEdit2->SetLimits(50, 300);
  // A step changes the percentage by ten, for example from 100 to 110.
  SpinEdit2->SetIncrement(10);
  SpinEdit2->SetValue(100);
  SpinEdit2->setToolTip(QStringLiteral("Scale factor for thumbnails"));
  Label1 = new QLabel(QStringLiteral("Columns :"), Panel4);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->move(0, 8);
  Label2 = new QLabel(QStringLiteral("Thumb scale :                %"), Panel4);
  Label2->setObjectName(QStringLiteral("Label2"));
  Label2->move(104, 8);
  Label1->adjustSize();
  Label2->adjustSize();
  // The blanks of the scale label leave room for SpinEdit2; with a font wider than the
  // designed one the spin edit moves right to stay clear of the text, and the panel widens
  // so that the '%' is not clipped.
  const int text_end = Label2->x() + Label2->fontMetrics().horizontalAdvance("Thumb scale : ");
  // With text 60 pixels wide, text_end is 104 + 60 = 164 and the edit stays at 176; at 80 pixels
  // it is 184 and the edit moves there.
  SpinEdit2->move(std::max(SpinEdit2->x(), text_end), SpinEdit2->y());
  Panel4->resize(std::max(Panel4->width(), Label2->geometry().right() + 4), Panel4->height());
  // The labels were created after the spin edits and would cover them; the blanks in Label2 run
  // right beneath SpinEdit2.
  SpinEdit1->raise();
  SpinEdit2->raise();

  StatBar1 = new TStatusBar(this, QStringLiteral("StatBar1"));
  // Panel3 reaches x 264 in the top bar and Panel4 begins at 256, so Panel4 is put on top of the
  // shared strip.
  Panel4->raise();
}

// Handlers that can fail run inside Guard, because an exception must not travel through Qt's event
// dispatch. DragSplitter only does arithmetic and layout and is connected directly.
void TForm1::BindEvents() {
  connect(ShellTreeView1, &TShellTreeView::Change, this,
          [this] { Guard([this] { ShellTreeView1Change(); }); });
  for (TSpeedButton* button : {SB1, SB2, SB3}) {
    connect(button, &QToolButton::clicked, this, [this] { Guard([this] { SB1Click(); }); });
  }
  for (TSpeedButton* button : {MB1, MB2, MB3, MB4, MB5, MB6}) {
    // The button is captured because MB1Click tells the six apart by the sender's name.
    connect(button, &QToolButton::clicked, this,
            [this, button] { Guard([this, button] { MB1Click(button); }); });
  }
  for (TSpinEdit* spin : {SpinEdit1, SpinEdit2}) {
    connect(spin, &QSpinBox::valueChanged, this, [this] { Guard([this] { SpinEdit1Change(); }); });
  }
  WB1->BrowserPage()->SetBeforeNavigate([this](const QUrl& url, bool& cancel) {
    // Capturing by reference works since Guard calls the handler before it returns, while url and
    // cancel are still alive.
    Guard([this, &url, &cancel] { WB1BeforeNavigate2(url, cancel); });
  });
  connect(Sp1, &TSplitter::Dragged, this, &TForm1::DragSplitter);
}

// Places everything from the window size and tree_width_. At 732 by 487 with a tree of 196, Panel2
// starts at 468, the middle is 487 - 43 - 19 = 425 high, and the browser starts at 199 and is 533
// wide.
void TForm1::Realign() {
  const int w = width();
  const int h = height();
  Panel1->setGeometry(0, 0, w, kTopBarHeight);
  Panel2->setGeometry(w - 1 - 263, 1, 263, kTopBarHeight - 2);
  StatBar1->setGeometry(0, h - kStatusBarHeight, w, kStatusBarHeight);
  // A window lower than the two bars together would give a negative height, so the middle stops at
  // zero.
  const int middle = std::max(0, h - kTopBarHeight - kStatusBarHeight);
  ShellTreeView1->setGeometry(0, kTopBarHeight, tree_width_, middle);
  Sp1->setGeometry(tree_width_, kTopBarHeight, kSplitterWidth, middle);
  // Until FormCreate sets the flag, the browser keeps a fixed rectangle whatever the window size.
  if (browser_aligned_) {
    const int left = tree_width_ + kSplitterWidth;
    WB1->setGeometry(left, kTopBarHeight, std::max(0, w - left), middle);
  } else {
    WB1->setGeometry(408, 56, 300, 150);
  }
}

void TForm1::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Realign();
}

// Negative widths become 0, which hides the tree. The layout follows at once, so the splitter's
// position matches the new width as soon as this returns.
void TForm1::SetTreeWidth(int width) {
  tree_width_ = std::max(0, width);
  Realign();
}

void TForm1::DragSplitter(int wanted_left) {
  // The browser's side keeps at least MinSize; a tree of MinSize or less snaps shut.
  const int most = std::max(0, width() - kSplitterWidth - Sp1->MinSize());
  int left = std::min(wanted_left, most);
  if (left <= Sp1->MinSize()) {
    left = 0;
  }
  SetTreeWidth(left);
}

// Runs a handler and turns whatever it throws into a message box. Catch clauses are tried from the
// top, so WorkFolderError stands before the general one; it alone ends the program, with code 1,
// after its box is closed.
void TForm1::Guard(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const WorkFolderError& error) {
    services_.dialogs->Message(this, QStringLiteral("Glemu"), QString::fromUtf8(error.what()),
                               QMessageBox::Critical);
    services_.exit_program(1);
  } catch (const std::exception& error) {
    services_.dialogs->Message(this, ApplicationTitle(), QString::fromUtf8(error.what()),
                               QMessageBox::Critical);
  } catch (...) {
    services_.dialogs->Message(this, ApplicationTitle(), QStringLiteral("Unknown error."),
                               QMessageBox::Critical);
  }
}

// Handlers.

void TForm1::ShellTreeView1Change() { services_.tree_change(*this); }

// The order matters: the work folder is emptied before the start folder is selected, so pages
// written for that selection are not wiped, and settings are loaded first so that a refresh sees
// them.
void TForm1::FormCreate() {
  ClearWorkFolder();
  LoadSettings(*this);
  browser_aligned_ = true;
  Realign();
  SelectStartFolder();
  setWindowTitle(QString::fromStdString("Glemu  (" + GetVersionString("ProductName") + " ver " +
                                        GetVersionString("FileVersion") + ")"));
  // Set last, so an error box raised earlier in start-up still carries the previous title.
  SetApplicationTitle(QString::fromStdString("Glemu  ver " + GetVersionString("FileVersion")));
}

void TForm1::SB1Click() { services_.type_click(*this); }

// The last character of the name is the command, so "MB3" gives '3'. A null or unnamed sender
// gives '\0', which matches no case and only moves the focus.
void TForm1::MB1Click(QObject* sender) {
  const QByteArray name = sender != nullptr ? sender->objectName().toLatin1() : QByteArray();
  RunViewCommand(name.isEmpty() ? '\0' : name.back());
}

void TForm1::SpinEdit1Change() { services_.spin_change(*this); }

void TForm1::FormClose() {
  SaveSettings(*this);
  ClearWorkFolder();
}

// A navigation that goes ahead leaves cancel untouched; any other is stopped here and its target
// handed to the opener.
void TForm1::WB1BeforeNavigate2(const QUrl& url, bool& cancel) {
  const std::string target = url.toString(QUrl::FullyEncoded).toStdString();
  if (NavigationGoesAhead(target)) {
    return;
  }
  cancel = true;
  // The browser is inside its navigation callback: open and report once it has returned.
  QMetaObject::invokeMethod(
      this,
      [this, target] {
        // This runs later from the event loop, outside the Guard around the callback, so it needs
        // its own. The target was copied into the lambda because url may be gone by then.
        Guard([this, &target] { ShowShellError(services_.opener->Open(target)); });
      },
      Qt::QueuedConnection);
}

void TForm1::FormKeyUp(int key, Qt::KeyboardModifiers shift) {
  if (services_.key_seen) {
    services_.key_seen(key);
  }
  // Masking drops flags such as the keypad one, so Ctrl with a keypad arrow still compares equal
  // to Ctrl alone.
  const Qt::KeyboardModifiers held =
      shift & (Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier);
  if (key == Qt::Key_Escape) {
    SaveSettings(*this);
    ClearWorkFolder();
    // Set before terminate is called, so a close event that follows does not save and clear again
    // and further keys are ignored.
    terminated_ = true;
    services_.terminate();
  } else if (key == Qt::Key_Up && held == Qt::ControlModifier) {
    if (GetWindowState() == WindowState::wsNormal) {
      SetWindowState(WindowState::wsMaximized);
    }
  } else if (key == Qt::Key_Down && held == Qt::ControlModifier) {
    // Full screen is reported as wsMaximized, so Ctrl+Down leaves that state too, while a
    // minimised window is left alone.
    if (GetWindowState() == WindowState::wsMaximized) {
      SetWindowState(WindowState::wsNormal);
    }
  }
}

// The first argument becomes the working directory and the tree then opens whatever directory is
// current, so a start without arguments takes the same path.
void TForm1::SelectStartFolder() {
  if (!services_.arguments.empty()) {
    SetCurrentDirectory(services_.arguments.front());
  }
  ShellTreeView1->SetPath(FromBytes(CurrentDirectory()));
}

void TForm1::RunViewCommand(char command) {
  switch (command) {
    case '1':
      ShellTreeView1->SetRoot(QStringLiteral("rfDesktop"));
      break;
    case '2':
      ShellTreeView1->SetRoot(QStringLiteral("rfMyComputer"));
      break;
    case '3':
      ShellTreeView1->SetRoot(QStringLiteral("rfNetwork"));
      break;
    case '4':
      ShellTreeView1->SetRoot(QStringLiteral("rfPersonal"));
      break;
    case '5':
      // Showing always restores the designed width; the splitter follows the tree's edge.
      SetTreeWidth(MB5->Down() ? 0 : kDesignedTreeWidth);
      break;
    case '6':
      Panel4->setVisible(MB6->Down());
      break;
    default:
      break;
  }
  // The speed buttons take no focus, so the keyboard goes back to the tree after each command,
  // even one that matched no case.
  ShellTreeView1->setFocus();
}

// A code without a text, such as one for success, shows nothing.
void TForm1::ShowShellError(std::intptr_t code) {
  if (const auto text = ShellErrorText(code)) {
    ShowWarning(QString::fromStdString(*text));
  }
}

void TForm1::ShowWarning(const QString& text) {
  services_.dialogs->Message(this, QStringLiteral("Warning..."), text, QMessageBox::NoIcon);
}

// Window placement.

WindowState TForm1::GetWindowState() const {
  const Qt::WindowStates state = windowState();
  // The state flags can be combined: a maximised window that is then minimised carries both, and
  // it counts as minimised because this test comes first.
  if ((state & Qt::WindowMinimized) != 0) {
    return WindowState::wsMinimized;
  }
  if ((state & (Qt::WindowMaximized | Qt::WindowFullScreen)) != 0) {
    return WindowState::wsMaximized;
  }
  return WindowState::wsNormal;
}

// Each call replaces the whole set of flags, so minimising this way also drops a maximised flag.
void TForm1::SetWindowState(WindowState state) {
  switch (state) {
    case WindowState::wsMinimized:
      setWindowState(Qt::WindowMinimized);
      break;
    case WindowState::wsMaximized:
      setWindowState(Qt::WindowMaximized);
      break;
    case WindowState::wsNormal:
      setWindowState(Qt::WindowNoState);
      break;
  }
}

QRect TForm1::NormalBounds() const { return normalGeometry(); }

void TForm1::SetBounds(int left, int top, int width, int height) {
  setGeometry(left, top, width, height);
}

void TForm1::ShowFirstTime() {
  // A state set before the first show is applied by show() itself.
  show();
}

// The close is accepted even when saving fails, since Guard has already reported the error.
void TForm1::closeEvent(QCloseEvent* event) {
  if (!terminated_) {
    Guard([this] { FormClose(); });
  }
  event->accept();
}

namespace {

// Ctrl+Up and Ctrl+Down belong to the window alone (neither Shift nor Alt held).
bool IsWindowStateKey(const QKeyEvent& key) {
  const Qt::KeyboardModifiers held =
      key.modifiers() & (Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier);
  return (key.key() == Qt::Key_Up || key.key() == Qt::Key_Down) && held == Qt::ControlModifier;
}

}  // namespace

// Installed on the application, this sees the events of every object, dialogs included. Returning
// true swallows an event, which happens only for window-state key presses; releases are acted on
// and then passed along.
bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::KeyPress && type != QEvent::KeyRelease) {
    return QWidget::eventFilter(watched, event);
  }
  const auto* key = static_cast<const QKeyEvent*>(event);
  const auto* widget = qobject_cast<const QWidget*>(watched);
  // A key typed in a message box belongs to another top-level window and so does not count.
  const bool ours = widget != nullptr && widget->window() == this;
  if (type == QEvent::KeyPress) {
    // No control sees the press of a window-state key: the tree would move to the next folder.
    return ours && IsWindowStateKey(*key);
  }
  // Only the key as the window system delivered it counts: the page hands the keys it did not
  // use back to the view's parent as a second, sent event.
  if (!event->spontaneous()) {
    return QWidget::eventFilter(watched, event);
  }
  // A key event travels up the parents and passes this filter at each; act on it once.
  // Another event may reuse the address and the timestamp: a pass of the same event comes
  // to a parent of the widget of the previous pass.
  const bool seen = key == last_key_ && key->timestamp() == last_key_time_ && widget != nullptr &&
                    last_key_widget_ != nullptr && widget != last_key_widget_ &&
                    widget->isAncestorOf(last_key_widget_);
  if (seen) {
    // Moving the mark up one widget lets the next pass match again: after the tree the form is
    // recognised as its ancestor, and so on up the chain.
    last_key_widget_ = widget;
  } else if (ours && !key->isAutoRepeat() && !terminated_) {
    last_key_ = key;
    last_key_time_ = key->timestamp();
    last_key_widget_ = widget;
    Guard([this, key] { FormKeyUp(key->key(), key->modifiers()); });
  }
  return QWidget::eventFilter(watched, event);
}

// The window as the refresh cycle sees it.

std::string TForm1::SelectedFolderPath() const { return ToBytes(ShellTreeView1->Path()); }
bool TForm1::XarSwitch() const { return SB1->Down(); }
bool TForm1::CmxSwitch() const { return SB2->Down(); }
bool TForm1::AiSwitch() const { return SB3->Down(); }
int TForm1::ColumnCount() const { return SpinEdit1->Value(); }
int TForm1::Scale() const { return SpinEdit2->Value(); }
void TForm1::ShowStatusText(const std::string& text) { StatBar1->SetSimpleText(FromBytes(text)); }
void TForm1::NavigateBrowser(const std::string& path) { WB1->Navigate(FromBytes(path)); }

// Dialogs takes the caption before the text, the reverse of this signature. Both are read as
// UTF-8, not in the file name encoding used for status text.
void TForm1::MessageBox(const std::string& text, const std::string& caption) {
  services_.dialogs->Message(this, QString::fromStdString(caption), QString::fromStdString(text),
                             QMessageBox::NoIcon);
}

void TForm1::Beep() { QApplication::beep(); }

}  // namespace glemu
