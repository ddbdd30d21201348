#pragma once
// The main window `TForm1` and its controls.
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/controls.h"
#include "app/layout_sizes.h"
#include "app/refresh_runner.h"
#include "app/settings_record.h"
#include "app/shell_open.h"
#include "app/shell_tree_view.h"
#include "app/web_browser.h"
#include "page/page_window.h"
#include "page/refresh.h"
#include "tiff/tiff_bitmap_component.h"
#include "tiff/tiff_ui.h"

class QWebEngineProfile;
class QKeyEvent;
class QProgressBar;
class QTimer;

namespace glemu {

// What the window calls outside itself; tests substitute parts of it.
struct FormServices {
  // The refresh cycle's event handlers: the tree's, any type button's, either spin edit's.
  std::function<DrawingErrors(PageWindow&)> tree_change = glemu::ShellTreeView1Change;
  std::function<DrawingErrors(PageWindow&)> type_click = glemu::SB1Click;
  std::function<DrawingErrors(PageWindow&)> spin_change = glemu::SpinEdit1Change;
  FileOpener* opener = &GioOpener();
  Dialogs* dialogs = &MessageBoxDialogs();
  // After a work folder that cannot be used has been reported.
  std::function<void(int)> exit_program = ExitProgramNow;
  // Ends the event loop for the Esc key; the close handler does not run.
  std::function<void()> terminate;
  // Sees each key release the key handler acts on.
  std::function<void(int key)> key_seen;
  // The command line after the program's name.
  std::vector<std::string> arguments;
  SpecialFolders folders = SpecialFolders::FromEnvironment();
};

// The commands of the view buttons MB1 to MB6.
enum class ViewCommand { kDesktop, kMyComputer, kNetwork, kMyDocuments, kFolders, kOptions };

class TForm1 : public QWidget, public PageWindow, public TiffUi {
  Q_OBJECT

 public:
  // Builds the window and its controls, which runs the first refresh, then `FormCreate`.
  explicit TForm1(FormServices services);
  ~TForm1() override;

  // Controls, in the order the window creates them.
  TSplitter* Sp1 = nullptr;
  std::unique_ptr<TTiffBitmapCmponent> TBC1;  // the XAR extractor's TIFF component
  TShellTreeView* ShellTreeView1 = nullptr;
  TPanel* Panel1 = nullptr;
  TPanel* Panel2 = nullptr;
  TSpeedButton* SB1 = nullptr;
  TSpeedButton* SB2 = nullptr;
  TSpeedButton* SB3 = nullptr;
  TSpeedButton* SB4 = nullptr;
  TWebBrowser* WB1 = nullptr;
  TPanel* Panel3 = nullptr;
  TSpeedButton* MB1 = nullptr;
  TSpeedButton* MB2 = nullptr;
  TSpeedButton* MB3 = nullptr;
  TSpeedButton* MB4 = nullptr;
  TSpeedButton* MB5 = nullptr;
  TSpeedButton* MB6 = nullptr;
  TSpeedButton* SBNF1 = nullptr;
  TPanel* Panel4 = nullptr;
  TSpinEdit* SpinEdit1 = nullptr;
  TSpinEdit* SpinEdit2 = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* LabelPercent = nullptr;  // the '%' after SpinEdit2
  TStatusBar* StatBar1 = nullptr;

  // Event handlers, each named after its control and event.
  void ShellTreeView1Change();
  void FormCreate();
  // The four type buttons (SB1 to SB4): each toggles its type's section.
  void SB1Click();
  // The six view buttons above the tree; command says which was pressed.
  void MB1Click(ViewCommand command);
  // Both spin edits: SpinEdit1 (columns) and SpinEdit2 (scale).
  void SpinEdit1Change();
  void FormClose();
  void WB1BeforeNavigate2(const QUrl& url, bool& cancel);
  void FormKeyUp(int key, Qt::KeyboardModifiers shift);

  // The command line's path, read before the work folder is taken: a folder to start on, or a
  // file whose folder the window starts on with the file's cell in view. A path that cannot be
  // reached is reported and ends the program.
  void ReadStartPath();
  void SelectStartFolder();
  void RunViewCommand(ViewCommand command);
  void ShowShellError(std::intptr_t code);
  // Opens the navigation target; a file that no application opens is named, and the user is
  // offered to choose one.
  void OpenTarget(const std::string& target);
  void ShowWarning(const QString& text);

  // Runs a handler inside the one error guard: nothing it throws reaches the event loop.
  void Guard(const std::function<void()>& handler);

  // Cancels the refresh running and those asked for, and waits until the worker is idle: the
  // work folder and the refresh cycle's state are the GUI thread's from then on.
  void StopRefreshes();
  // Refreshes asked for whose outcome the window has not handled yet.
  bool RefreshPending() const { return outstanding_ > 0; }
  // Drawings done of drawings listed; shown once a refresh has run for a while.
  QProgressBar* ProgressBar() const { return progress_bar_; }

  // Window placement as the settings record holds it (the normal-state bounds).
  WindowState GetWindowState() const;
  void SetWindowState(WindowState state);
  QRect NormalBounds() const;
  void SetBounds(int left, int top, int width, int height);
  int TreeWidth() const { return tree_width_; }
  // One step of the thumbnail scale up (steps > 0) or down, as the scale spin edit steps.
  void StepScale(int steps);
  void SetTreeWidth(int width);
  // Shows the window for the first time, in the state the settings gave it.
  void ShowFirstTime();

  // The operations the refresh cycle reads and changes.
  std::string SelectedFolderPath() const override;
  bool XarSwitch() const override;
  bool CmxSwitch() const override;
  bool AiSwitch() const override;
  bool CdrSwitch() const override;
  int ColumnCount() const override;
  int Scale() const override;
  void ShowStatusText(const std::string& text) override;
  void NavigateBrowser(const std::string& path) override;

  // What the TIFF loader shows.
  void MessageBox(const std::string& text, const std::string& caption) override;
  void Beep() override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  // The application-wide key preview: key releases of this window reach `FormKeyUp` first.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  void BindEvents();
  void DragSplitter(int wanted_left);
  // Runs one of the refresh cycle's handlers on the worker, with the window's values as they
  // are now; new_folder drops the errors a cancelled refresh left to report.
  void Refresh(const std::function<DrawingErrors(PageWindow&)>& handler, bool new_folder = false);
  void RefreshFinished(RefreshOutcome outcome);
  void ShowProgress();
  TSpeedButton* MakeButton(QWidget* parent, const QString& name, const QString& hint,
                           int group_index, const QIcon& picture, QSize picture_size);

  FormServices services_;
  std::string start_folder_;  // from the command line; empty for the current directory
  std::string start_file_;
  std::unique_ptr<RefreshRunner> runner_;
  QProgressBar* progress_bar_ = nullptr;
  QTimer* progress_timer_ = nullptr;
  quint64 request_started_ms_ = 0;
  std::uint64_t last_request_ = 0;
  std::uint64_t last_folder_request_ = 0;
  int outstanding_ = 0;
  std::vector<std::string> late_errors_;
  QWebEngineProfile* profile_ = nullptr;
  int tree_width_ = kTreeWidth;
  bool terminated_ = false;
  const QKeyEvent* last_key_ = nullptr;
  quint64 last_key_time_ = 0;
  QPointer<const QWidget> last_key_widget_;
};

// The settings file: applied once while the window is created, saved at an orderly end.
void SaveSettings(TForm1& form);
void LoadSettings(TForm1& form);

}  // namespace glemu
