#include "app/main_window.h"

#include <sys/stat.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QFile>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QPixmap>
#include <QProgressBar>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineProfile>
#include <QWheelEvent>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <utility>

#include "app/page_patch.h"
#include "app/pictures.h"
#include "app/version.h"
#include "app/work_scheme.h"
#include "platform/bitmap.h"
#include "platform/files.h"
#include "platform/path.h"
#include "platform/work_folder.h"
#include "preview/no_thumbnail.h"

namespace glemu {

namespace {

// A refresh shorter than this shows no progress bar, so quick steps do not flicker.
constexpr qint64 kProgressDelayMs = 300;
constexpr int kProgressTickMs = 50;
// How long a window waits, before it is shown, for another program to let the work folder go.
constexpr std::chrono::seconds kWorkFolderWait{5};

QString FromBytes(const std::string& bytes) {
  return QFile::decodeName(QByteArray::fromStdString(bytes));
}

std::string ToBytes(const QString& text) { return QFile::encodeName(text).toStdString(); }

QIcon NoThumbnailGlyph() {
  const std::vector<std::uint8_t> bmp = NoThumbnailPicture().SaveToBytes();
  const QImage image = QImage::fromData(bmp.data(), static_cast<int>(bmp.size()), "BMP");
  return QIcon(QPixmap::fromImage(image));
}

}  // namespace

TForm1::TForm1(FormServices services) : services_(std::move(services)) {
  SetTiffUi(this);
  if (!services_.terminate) {
    services_.terminate = [] { QCoreApplication::exit(0); };
  }
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(tr("Glemu   "));
  setWindowIcon(QIcon::fromTheme(QStringLiteral("glemu"), ProgramIcon()));
  setGeometry(33, 35, kFirstStartWidth, kFirstStartHeight);
  runner_ = std::make_unique<RefreshRunner>(
      nullptr, [this](RefreshOutcome outcome) { RefreshFinished(std::move(outcome)); },
      [this](const std::string& text) { ShowStatusText(text); },
      [this](std::uint64_t id, const std::string& path, const QString& script) {
        if (id == last_request_) {
          WB1->Patcher()->ShowFirstRows(id, FromBytes(path), script);
        }
      });
  BuildControls();
  BindEvents();
  layout()->activate();
  qApp->installEventFilter(this);
  // The work folder is this window's from now on, before the first refresh can wait for it on
  // the worker; one that cannot be made or that another program holds ends the program.
  SetWorkFolderLockWait(kWorkFolderWait);
  Guard([this] { ReadStartPath(); });
  Guard([] { CreateWorkFolder(); });
  // Loading the tree's root selects it, which runs the first refresh before `FormCreate`.
  ShellTreeView1->SetRoot(QStringLiteral("rfDesktop"));
  Guard([this] { FormCreate(); });
}

TForm1::~TForm1() {
  qApp->removeEventFilter(this);
  // The worker uses the TIFF component and the work folder: it ends first.
  runner_.reset();
  // The page must go before the profile it was made with.
  delete WB1;
  WB1 = nullptr;
  delete profile_;
  SetTiffComponent(nullptr);
  SetTiffUi(nullptr);
}

TSpeedButton* TForm1::MakeButton(QWidget* parent, const QString& name, const QString& hint,
                                 int group_index, const QIcon& picture, QSize picture_size) {
  auto* button = new TSpeedButton(parent, name);
  button->SetHint(hint);
  button->SetGroupIndex(group_index);
  button->SetAllowAllUp(true);
  button->setIcon(picture);
  button->setIconSize(picture_size);
  return button;
}

void TForm1::BuildControls() {
  Sp1 = new TSplitter(this, QStringLiteral("Sp1"));
  TBC1 = std::make_unique<TTiffBitmapCmponent>();
  SetTiffComponent(TBC1.get());
  ShellTreeView1 = new TShellTreeView(this, QStringLiteral("ShellTreeView1"), services_.folders);
  ShellTreeView1->setFixedWidth(tree_width_);
  Panel1 = new TPanel(this, QStringLiteral("Panel1"), true);

  // The type switches, on the right of the top bar.
  Panel2 = new TPanel(Panel1, QStringLiteral("Panel2"), false);
  const QSize type_picture(56, 24);
  SB1 = MakeButton(Panel2, QStringLiteral("SB1"), tr("Show/Hide .XAR files"), 1,
                   TogglePictures(QStringLiteral("xar_up.svg"), QStringLiteral("xar_down.svg")),
                   type_picture);
  SB2 = MakeButton(Panel2, QStringLiteral("SB2"), tr("Show/Hide .CMX files"), 2,
                   TogglePictures(QStringLiteral("cmx_up.svg"), QStringLiteral("cmx_down.svg")),
                   type_picture);
  SB3 = MakeButton(Panel2, QStringLiteral("SB3"), tr("Show/Hide .AI files"), 3,
                   TogglePictures(QStringLiteral("ai_up.svg"), QStringLiteral("ai_down.svg")),
                   type_picture);
  SB4 = MakeButton(Panel2, QStringLiteral("SB4"), tr("Show/Hide .CDR files"), 4,
                   TogglePictures(QStringLiteral("cdr_up.svg"), QStringLiteral("cdr_down.svg")),
                   type_picture);
  SB1->SetDown(true);
  SB2->SetDown(true);
  SB4->SetDown(true);
  auto* types = new QHBoxLayout(Panel2);
  types->setContentsMargins(2, 1, 2, 1);
  types->setSpacing(2);
  for (TSpeedButton* button : {SB1, SB2, SB3, SB4}) {
    types->addWidget(button);
  }

  RegisterWorkScheme();
  profile_ = new QWebEngineProfile();  // no storage name: nothing is kept on disk
  profile_->setHttpCacheType(QWebEngineProfile::NoCache);
  profile_->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
  profile_->setUrlRequestInterceptor(new TFileUrlBlocker(profile_));
  WB1 = new TWebBrowser(this, QStringLiteral("WB1"), profile_);

  // The root and view buttons, on the left of the top bar.
  Panel3 = new TPanel(Panel1, QStringLiteral("Panel3"), false);
  const QSize picture(24, 24);
  MB1 = MakeButton(Panel3, QStringLiteral("MB1"), tr("Desktop"), 0,
                   PushButtonPicture(QStringLiteral("desktop.svg"), QStringLiteral("user-desktop")),
                   picture);
  MB2 = MakeButton(Panel3, QStringLiteral("MB2"), tr("My Computer"), 0,
                   PushButtonPicture(QStringLiteral("computer.svg"), QStringLiteral("computer")),
                   picture);
  MB3 = MakeButton(
      Panel3, QStringLiteral("MB3"), tr("Network"), 0,
      PushButtonPicture(QStringLiteral("network.svg"), QStringLiteral("network-workgroup")),
      picture);
  MB4 = MakeButton(
      Panel3, QStringLiteral("MB4"), tr("My Documents"), 0,
      PushButtonPicture(QStringLiteral("documents.svg"), QStringLiteral("folder-documents")),
      picture);
  MB5 = MakeButton(Panel3, QStringLiteral("MB5"), tr("Show/Hide Folders (Tab)"), 4,
                   TogglePictures(QStringLiteral("folders.svg")), picture);
  MB6 = MakeButton(Panel3, QStringLiteral("MB6"), tr("Options"), 5,
                   TogglePictures(QStringLiteral("options.svg")), picture);
  auto* views = new QHBoxLayout(Panel3);
  views->setContentsMargins(0, 1, 0, 1);
  views->setSpacing(2);
  for (TSpeedButton* button : {MB1, MB2, MB3, MB4, MB5, MB6}) {
    button->setMinimumSize(36, 36);
    views->addWidget(button);
  }

  SBNF1 =
      MakeButton(this, QStringLiteral("SBNF1"), QString(), 0, NoThumbnailGlyph(), QSize(100, 50));
  SBNF1->setGeometry(560, 216, 145, 73);
  SBNF1->setVisible(false);
  SBNF1->setEnabled(false);

  // The options: each label, spin edit and the '%' at the width its text needs.
  Panel4 = new TPanel(Panel1, QStringLiteral("Panel4"), false);
  Panel4->setVisible(false);
  SpinEdit1 = new TSpinEdit(Panel4, QStringLiteral("SpinEdit1"));
  SpinEdit1->SetLimits(1, 1000);
  SpinEdit1->SetIncrement(1);
  SpinEdit1->SetValue(4);
  SpinEdit1->setToolTip(tr("Number of columns"));
  SpinEdit2 = new TSpinEdit(Panel4, QStringLiteral("SpinEdit2"));
  SpinEdit2->SetLimits(50, 300);
  SpinEdit2->SetIncrement(10);
  SpinEdit2->SetValue(100);
  SpinEdit2->setToolTip(tr("Scale factor for thumbnails"));
  Label1 = new QLabel(tr("Columns :"), Panel4);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label2 = new QLabel(tr("Thumb scale :"), Panel4);
  Label2->setObjectName(QStringLiteral("Label2"));
  LabelPercent = new QLabel(tr("%"), Panel4);
  LabelPercent->setObjectName(QStringLiteral("LabelPercent"));
  auto* options = new QHBoxLayout(Panel4);
  options->setContentsMargins(12, 0, 8, 0);
  options->setSpacing(4);
  options->addWidget(Label1);
  options->addWidget(SpinEdit1);
  options->addSpacing(10);
  options->addWidget(Label2);
  options->addWidget(SpinEdit2);
  options->addWidget(LabelPercent);

  auto* top = new QHBoxLayout(Panel1);
  top->setContentsMargins(1, 1, 1, 1);
  top->setSpacing(0);
  top->addWidget(Panel3);
  top->addWidget(Panel4);
  top->addStretch(1);
  top->addWidget(Panel2);

  StatBar1 = new TStatusBar(this, QStringLiteral("StatBar1"));
  progress_bar_ = new QProgressBar(StatBar1);
  progress_bar_->setObjectName(QStringLiteral("RefreshProgress"));
  progress_bar_->setFormat(tr("%v of %m drawings"));
  progress_bar_->setMaximumWidth(220);
  progress_bar_->setVisible(false);
  StatBar1->addPermanentWidget(progress_bar_);
  progress_timer_ = new QTimer(this);
  progress_timer_->setInterval(kProgressTickMs);
  connect(progress_timer_, &QTimer::timeout, this, &TForm1::ShowProgress);

  // The tree, the splitter at its right edge and the browser in all the rest.
  auto* middle = new QHBoxLayout();
  middle->setContentsMargins(0, 0, 0, 0);
  middle->setSpacing(0);
  middle->addWidget(ShellTreeView1);
  middle->addWidget(Sp1);
  middle->addWidget(WB1, 1);
  auto* form = new QVBoxLayout(this);
  form->setContentsMargins(0, 0, 0, 0);
  form->setSpacing(0);
  form->addWidget(Panel1);
  form->addLayout(middle, 1);
  form->addWidget(StatBar1);
}

void TForm1::BindEvents() {
  connect(ShellTreeView1, &TShellTreeView::Change, this,
          [this] { Guard([this] { ShellTreeView1Change(); }); });
  for (TSpeedButton* button : {SB1, SB2, SB3, SB4}) {
    connect(button, &QToolButton::clicked, this, [this] { Guard([this] { SB1Click(); }); });
  }
  // Each view button names its own command.
  const std::pair<TSpeedButton*, ViewCommand> views[] = {
      {MB1, ViewCommand::kDesktop}, {MB2, ViewCommand::kMyComputer},
      {MB3, ViewCommand::kNetwork}, {MB4, ViewCommand::kMyDocuments},
      {MB5, ViewCommand::kFolders}, {MB6, ViewCommand::kOptions},
  };
  for (const auto& [button, command] : views) {
    connect(button, &QToolButton::clicked, this,
            [this, command = command] { Guard([this, command] { MB1Click(command); }); });
  }
  for (TSpinEdit* spin : {SpinEdit1, SpinEdit2}) {
    connect(spin, &QSpinBox::valueChanged, this, [this] { Guard([this] { SpinEdit1Change(); }); });
    connect(spin, &TSpinEdit::HeldChanged, this,
            [this] { WB1->Patcher()->SetStepsHeld(SpinEdit1->Held() || SpinEdit2->Held()); });
  }
  WB1->BrowserPage()->SetBeforeNavigate([this](const QUrl& url, bool& cancel) {
    Guard([this, &url, &cancel] { WB1BeforeNavigate2(url, cancel); });
  });
  connect(Sp1, &TSplitter::Dragged, this, &TForm1::DragSplitter);
}

void TForm1::StepScale(int steps) {
  if (steps > 0) {
    SpinEdit2->stepUp();
  } else if (steps < 0) {
    SpinEdit2->stepDown();
  }
}

void TForm1::SetTreeWidth(int width) {
  tree_width_ = std::max(0, width);
  ShellTreeView1->setFixedWidth(tree_width_);
  // Placed now, not at the next event: the splitter's edge is read right after.
  layout()->activate();
}

void TForm1::DragSplitter(int wanted_left) {
  // The browser's side keeps at least MinSize; a tree of MinSize or less snaps shut.
  const int most = std::max(0, width() - Sp1->width() - Sp1->MinSize());
  int left = std::min(wanted_left, most);
  if (left <= Sp1->MinSize()) {
    left = 0;
  }
  SetTreeWidth(left);
}

void TForm1::Guard(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const WorkFolderError& error) {
    std::fprintf(stderr, "glemu: %s\n", error.what());
    services_.dialogs->Message(this, tr("Glemu"), QString::fromUtf8(error.what()),
                               QMessageBox::Critical);
    services_.exit_program(1);
  } catch (const std::exception& error) {
    services_.dialogs->Message(this, ApplicationTitle(), QString::fromUtf8(error.what()),
                               QMessageBox::Critical);
  } catch (...) {
    services_.dialogs->Message(this, ApplicationTitle(), tr("Unknown error."),
                               QMessageBox::Critical);
  }
}

// Handlers.

// Every refresh of the page starts here: the values are read now, on the GUI thread, and the
// handler runs on the worker. The browser is sent to the page when the latest request is done.
void TForm1::Refresh(const std::function<DrawingErrors(PageWindow&)>& handler, bool new_folder) {
  RefreshSnapshot values;
  values.folder = SelectedFolderPath();
  values.xar = XarSwitch();
  values.cmx = CmxSwitch();
  values.ai = AiSwitch();
  values.cdr = CdrSwitch();
  values.columns = ColumnCount();
  values.scale = Scale();
  values.view_height = WB1->height();
  last_request_ = runner_->Start(handler, std::move(values));
  WB1->Patcher()->HoldWholePage();
  ++outstanding_;
  if (new_folder) {
    last_folder_request_ = last_request_;
    late_errors_.clear();
  }
  request_started_ms_ = static_cast<quint64>(QDateTime::currentMSecsSinceEpoch());
  progress_bar_->setVisible(false);
  progress_timer_->start();
}

void TForm1::RefreshFinished(RefreshOutcome outcome) {
  --outstanding_;
  const bool latest = outcome.id == last_request_;
  if (latest) {
    progress_timer_->stop();
    progress_bar_->setVisible(false);
  }
  if (outcome.cancelled) {
    // Errors of sections that finished for a folder still shown wait for the next refresh.
    if (outcome.id >= last_folder_request_) {
      late_errors_.insert(late_errors_.end(), outcome.late_errors.begin(),
                          outcome.late_errors.end());
    }
    return;
  }
  if (outcome.written_page != nullptr) {
    WB1->PageFileWritten(FromBytes(outcome.navigation), std::move(outcome.written_page),
                         outcome.page_generation);
  }
  // A newer refresh is rewriting the page: the browser waits for that one.
  if (latest && !outcome.navigation.empty()) {
    WB1->Patcher()->ShowPage(outcome.id, FromBytes(outcome.navigation), outcome.patch_first,
                             std::move(outcome.patch_page), outcome.first_rows_sent);
  } else if (latest) {
    WB1->Patcher()->PageNotShown(outcome.id);
  }
  // The drawings' errors in one box, those held from cancelled refreshes first; a failure of
  // the refresh itself after it, as it is.
  DrawingErrors errors = std::move(late_errors_);
  late_errors_.clear();
  errors.insert(errors.end(), outcome.errors.begin(), outcome.errors.end());
  if (!errors.empty()) {
    QStringList lines;
    for (const std::string& error : errors) {
      lines.append(QString::fromUtf8(error));
    }
    services_.dialogs->Errors(this, ApplicationTitle(), lines);
  }
  if (outcome.error) {
    Guard([&outcome] { std::rethrow_exception(outcome.error); });
  }
}

void TForm1::ShowProgress() {
  const auto now = static_cast<quint64>(QDateTime::currentMSecsSinceEpoch());
  if (now - request_started_ms_ < kProgressDelayMs) {
    return;
  }
  const auto listed = static_cast<int>(std::min<std::uint64_t>(runner_->Listed(), INT32_MAX));
  const auto done = static_cast<int>(std::min<std::uint64_t>(runner_->Done(), INT32_MAX));
  progress_bar_->setRange(0, std::max(listed, 1));
  progress_bar_->setValue(std::min(done, std::max(listed, 1)));
  progress_bar_->setVisible(true);
}

void TForm1::StopRefreshes() {
  runner_->Stop();
  progress_timer_->stop();
  progress_bar_->setVisible(false);
}

void TForm1::ShellTreeView1Change() {
  // A link still to be revealed belongs to the folder shown until now.
  WB1->RevealLinkWhenShown(QString());
  Refresh(services_.tree_change, true);
}

void TForm1::FormCreate() {
  // The root's refresh may still be running: the work folder is emptied once it has ended.
  StopRefreshes();
  EmptyWorkFolder();
  LoadSettings(*this);
  // The browser fills the rest of the window from the start: the layout holds it.
  SelectStartFolder();
  const QString product = QString::fromStdString(GetVersionString("ProductName"));
  const QString version = QString::fromStdString(GetVersionString("FileVersion"));
  setWindowTitle(tr("Glemu  (%1 ver %2)").arg(product, version));
  SetApplicationTitle(tr("Glemu  ver %1").arg(version));
}

void TForm1::SB1Click() { Refresh(services_.type_click); }

void TForm1::MB1Click(ViewCommand command) { RunViewCommand(command); }

void TForm1::SpinEdit1Change() { Refresh(services_.spin_change); }

void TForm1::FormClose() {
  StopRefreshes();
  SaveSettings(*this);
  ClearWorkFolder();
}

void TForm1::WB1BeforeNavigate2(const QUrl& url, bool& cancel) {
  const std::string target = url.toString(QUrl::FullyEncoded).toStdString();
  if (NavigationGoesAhead(target)) {
    return;
  }
  cancel = true;
  // The browser is inside its navigation callback: open and report once it has returned.
  QMetaObject::invokeMethod(
      this, [this, target] { Guard([this, &target] { OpenTarget(target); }); },
      Qt::QueuedConnection);
}

void TForm1::FormKeyUp(int key, Qt::KeyboardModifiers shift) {
  if (services_.key_seen) {
    services_.key_seen(key);
  }
  const Qt::KeyboardModifiers held =
      shift & (Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier);
  if (key == Qt::Key_Escape) {
    StopRefreshes();
    SaveSettings(*this);
    ClearWorkFolder();
    terminated_ = true;
    services_.terminate();
  } else if (key == Qt::Key_H && held == Qt::ControlModifier) {
    ShellTreeView1->SetShowHidden(!ShellTreeView1->ShowsHidden());
  } else if (key == Qt::Key_Up && held == Qt::ControlModifier) {
    if (GetWindowState() == WindowState::wsNormal) {
      SetWindowState(WindowState::wsMaximized);
    }
  } else if (key == Qt::Key_Down && held == Qt::ControlModifier) {
    if (GetWindowState() == WindowState::wsMaximized) {
      SetWindowState(WindowState::wsNormal);
    }
  }
}

void TForm1::ReadStartPath() {
  if (services_.arguments.empty()) {
    return;
  }
  const std::string& argument = services_.arguments.front();
  struct stat st {};
  if (::stat(argument.c_str(), &st) != 0) {
    const QString reason = QString::fromLocal8Bit(std::strerror(errno));
    const QString text = tr("%1 cannot be opened: %2").arg(FromBytes(argument), reason);
    std::fprintf(stderr, "glemu: %s\n", text.toLocal8Bit().constData());
    services_.dialogs->Message(this, tr("Glemu"), text, QMessageBox::Critical);
    services_.exit_program(1);
    return;
  }
  if (S_ISDIR(st.st_mode)) {
    start_folder_ = argument;
  } else {
    start_file_ = MakeAbsolute(argument);
    start_folder_ = ParentFolder(start_file_);
  }
}

void TForm1::SelectStartFolder() {
  if (!start_folder_.empty()) {
    SetCurrentDirectory(start_folder_);
  }
  // The file's type is listed, so that its cell is there to show.
  const std::string type = UpperAscii(Extension(FileName(start_file_)));
  for (const auto& [extension, button] : {std::pair{".XAR", SB1}, std::pair{".CMX", SB2},
                                          std::pair{".AI", SB3}, std::pair{".CDR", SB4}}) {
    if (type == extension) {
      button->SetDown(true);
    }
  }
  ShellTreeView1->SetPath(FromBytes(CurrentDirectory()));
  if (!start_file_.empty()) {
    WB1->RevealLinkWhenShown(RevealLink(JoinPath(SelectedFolderPath(), FileName(start_file_))));
  }
}

void TForm1::RunViewCommand(ViewCommand command) {
  switch (command) {
    case ViewCommand::kDesktop:
      ShellTreeView1->SetRoot(QStringLiteral("rfDesktop"));
      break;
    case ViewCommand::kMyComputer:
      ShellTreeView1->SetRoot(QStringLiteral("rfMyComputer"));
      break;
    case ViewCommand::kNetwork:
      ShellTreeView1->SetRoot(QStringLiteral("rfNetwork"));
      break;
    case ViewCommand::kMyDocuments:
      ShellTreeView1->SetRoot(QStringLiteral("rfPersonal"));
      break;
    case ViewCommand::kFolders:
      // Showing always restores the default width (kTreeWidth); the splitter follows the tree's
      // edge.
      SetTreeWidth(MB5->Down() ? 0 : kTreeWidth);
      break;
    case ViewCommand::kOptions:
      Panel4->setVisible(MB6->Down());
      break;
  }
  ShellTreeView1->setFocus();
}

void TForm1::OpenTarget(const std::string& target) {
  FileOpener& opener = *services_.opener;
  std::intptr_t code = opener.Open(target);
  const QUrl url(QString::fromStdString(target));
  if (code != 31 || !url.isLocalFile()) {
    ShowShellError(code);
    return;
  }
  const QString name = url.fileName();
  if (!services_.dialogs->Ask(
          this, tr("Warning..."),
          tr("No application is set to open the drawing %1.\n\nChoose an application to open it?")
              .arg(name),
          tr("Choose Application..."))) {
    return;
  }
  code = opener.AskDesktop(target);
  if (code == 31) {
    // No desktop portal: the installed applications, in a list of the window's own.
    const std::vector<FileOpener::Application> apps = opener.Applications(target);
    QStringList names;
    for (const FileOpener::Application& app : apps) {
      names << QString::fromStdString(app.name);
    }
    if (apps.empty()) {
      ShowWarning(tr("No application is installed that could open the drawing %1.").arg(name));
      return;
    }
    const int chosen = services_.dialogs->Choose(this, tr("Open With"),
                                                 tr("Open the drawing %1 with:").arg(name), names);
    if (chosen < 0 || chosen >= static_cast<int>(apps.size())) {
      return;
    }
    code = opener.OpenWith(apps[static_cast<std::size_t>(chosen)].id, target);
  }
  ShowShellError(code);
}

void TForm1::ShowShellError(std::intptr_t code) {
  if (const auto text = ShellErrorText(code)) {
    ShowWarning(QCoreApplication::translate("glemu::ShellError", text->c_str()));
  }
}

void TForm1::ShowWarning(const QString& text) {
  services_.dialogs->Message(this, tr("Warning..."), text, QMessageBox::NoIcon);
}

// Window placement.

WindowState TForm1::GetWindowState() const {
  const Qt::WindowStates state = windowState();
  if ((state & Qt::WindowMinimized) != 0) {
    return WindowState::wsMinimized;
  }
  if ((state & (Qt::WindowMaximized | Qt::WindowFullScreen)) != 0) {
    return WindowState::wsMaximized;
  }
  return WindowState::wsNormal;
}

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

void TForm1::closeEvent(QCloseEvent* event) {
  if (!terminated_) {
    Guard([this] { FormClose(); });
  }
  event->accept();
}

namespace {

// 1 for Ctrl + plus (or =, plus's key without Shift), -1 for Ctrl + minus, else 0.
int ScaleKeyStep(const QKeyEvent& key) {
  if ((key.modifiers() & Qt::ControlModifier) == 0 || (key.modifiers() & Qt::AltModifier) != 0) {
    return 0;
  }
  switch (key.key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
      return 1;
    case Qt::Key_Minus:
      return -1;
    default:
      return 0;
  }
}

// Ctrl+Up and Ctrl+Down belong to the window alone (neither Shift nor Alt held).
bool IsWindowStateKey(const QKeyEvent& key) {
  const Qt::KeyboardModifiers held =
      key.modifiers() & (Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier);
  return (key.key() == Qt::Key_Up || key.key() == Qt::Key_Down) && held == Qt::ControlModifier;
}

}  // namespace

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::Wheel) {
    // Ctrl with the wheel over the page steps the thumbnail scale instead of zooming the page.
    const auto* wheel = static_cast<const QWheelEvent*>(event);
    const auto* widget = qobject_cast<const QWidget*>(watched);
    if (widget != nullptr && WB1 != nullptr && (widget == WB1 || WB1->isAncestorOf(widget)) &&
        (wheel->modifiers() & Qt::ControlModifier) != 0) {
      if (wheel->angleDelta().y() != 0) {
        StepScale(wheel->angleDelta().y() > 0 ? 1 : -1);
      }
      return true;
    }
    return QWidget::eventFilter(watched, event);
  }
  if (type != QEvent::KeyPress && type != QEvent::KeyRelease) {
    return QWidget::eventFilter(watched, event);
  }
  const auto* key = static_cast<const QKeyEvent*>(event);
  const auto* widget = qobject_cast<const QWidget*>(watched);
  const bool ours = widget != nullptr && widget->window() == this;
  if (const int step = ScaleKeyStep(*key); ours && step != 0) {
    // Ctrl + plus and Ctrl + minus step the thumbnail scale, once per press.
    if (type == QEvent::KeyPress && !key->isAutoRepeat()) {
      StepScale(step);
    }
    return true;
  }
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
bool TForm1::CdrSwitch() const { return SB4->Down(); }
int TForm1::ColumnCount() const { return SpinEdit1->Value(); }
int TForm1::Scale() const { return SpinEdit2->Value(); }
void TForm1::ShowStatusText(const std::string& text) { StatBar1->SetSimpleText(FromBytes(text)); }
void TForm1::NavigateBrowser(const std::string& path) { WB1->Navigate(FromBytes(path)); }

void TForm1::MessageBox(const std::string& text, const std::string& caption) {
  // The loader runs on the refresh worker: the box is shown by the GUI thread, which the
  // worker does not wait for.
  if (QThread::currentThread() != thread()) {
    QMetaObject::invokeMethod(
        this, [this, text, caption] { MessageBox(text, caption); }, Qt::QueuedConnection);
    return;
  }
  // The loader's fixed texts, looked up by their own words.
  services_.dialogs->Message(this, QCoreApplication::translate("glemu::TiffUi", caption.c_str()),
                             QCoreApplication::translate("glemu::TiffUi", text.c_str()),
                             QMessageBox::NoIcon);
}

void TForm1::Beep() {
  if (QThread::currentThread() != thread()) {
    QMetaObject::invokeMethod(
        this, [] { QApplication::beep(); }, Qt::QueuedConnection);
    return;
  }
  QApplication::beep();
}

}  // namespace glemu
