// The main window: its controls, the working state the commands share, and the handlers
// that call the core and show its results.
#pragma once

#include "commands/DemuxJob.h"
#include "commands/StreamPanel.h"
#include "commands/WorkingState.h"
#include "playlist/XplReader.h"
#include "presenter/ControlTable.h"

#include <QRect>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <map>
#include <memory>

class QCheckBox;
class QFileDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QStatusBar;
class QTabWidget;
class QToolButton;
class QTreeWidget;

namespace quorvel {

class Registry;
class SettingValues;
class WindowFace;

// The modal questions and reports of the window, behind a seam that tests answer.
class Prompts {
public:
    virtual ~Prompts() = default;
    // Shows a file dialog; true when the user accepted a file.
    virtual bool runFileDialog(QFileDialog& dialog);
    // Yes (true) or No; No is the default button.
    virtual bool confirm(QWidget* parent, const QString& title, const QString& question);
    // The application's default error report.
    virtual void reportError(QWidget* parent, const QString& text);
};

// Text of the core (bytes, UTF-8 where valid, else Latin-1) for the window, and back.
QString fromBytes(const std::string& bytes);
std::string toBytes(const QString& text);

class TfMain : public QWidget {
public:
    explicit TfMain(Prompts* prompts = nullptr, Registry* registry = nullptr,
                    QWidget* parent = nullptr);
    ~TfMain() override;

    // Controls, under their designed names.
    QLineEdit* eEVOfile;
    QToolButton* bbEVO;
    QPushButton* bCheck;
    QLineEdit* eXPLfile;
    QToolButton* bbXPL;
    QPushButton* bReadXPL;
    QTabWidget* PageControl;
    QWidget* tsStatus;
    QWidget* tsVideo;
    QWidget* tsAudio;
    QWidget* tsSubpicture;
    QWidget* tsXPL;
    QWidget* tsOption;
    QPlainTextEdit* mMessage;
    std::array<QCheckBox*, 8> cbVideo{};
    std::array<QCheckBox*, 16> cbAudio{};
    std::array<QCheckBox*, 16> cbSub{};
    QTreeWidget* tvXPL;
    QSplitter* splXPL;
    QPlainTextEdit* mXPL;
    QGroupBox* gbFile;
    QLabel* lVideoExt;
    QLineEdit* eVideoExt;
    QLineEdit* eAudioExt;
    QLineEdit* eSubExt;
    QLabel* lWorkdir;
    QLineEdit* eWorkdir;
    QCheckBox* cbContinue;
    QCheckBox* cbFastCheck;
    QPushButton* bDemux;
    QLabel* imLogo;
    QPushButton* bCancel;
    QStatusBar* StatusBar;
    std::array<QLabel*, 2> statusPanels{};
    std::unique_ptr<QFileDialog> odEVOfile;
    std::unique_ptr<QFileDialog> odXPL;

    // The working state the commands share, and the playlist's label tables.
    WorkingState state;
    AttrLabels labels;
    // Where the Demux job creates its outputs; tests may hand out sinks of their own.
    std::function<std::unique_ptr<ByteSink>(const std::string&)> outputFactory;

    // Output.
    void log(const QString& text);
    void slog(const QString& text, int panel);
    int statusPanelWidth(int panel) const;

    // Source selection.
    void bbEVOClick();
    void bbXPLClick();
    void WMDropFiles(const QStringList& files);
    void EVOadj();
    void XPLadj();

    // Stream panel.
    void Resetcbs();
    void cbVideoClick();
    QCheckBox* box(BoxId id) const;
    // The 40 stream boxes: video 0-7, audio 00-15, subpicture 00-15.
    std::vector<QCheckBox*> allBoxes() const;

    // Commands.
    void bCheckClick();
    void bDemuxClick();
    void bCancelClick();
    void bReadXPLClick();

    // Settings.
    void RegRead();
    void RegWrite();
    // The widgets and variables that settings restore, to and from the settings' values;
    // showSettings leaves alone whatever has no value.
    void showSettings(const SettingValues& values);
    SettingValues shownSettings() const;

    // Start-up and shut-down.
    void FormShow();
    void FormActivate();
    void FormClose();

    // Runs a handler so that nothing it raises crosses the event loop: the error is shown
    // as the application's default error report.
    void runHandler(const std::function<void()>& handler);

    // Whether a command holds SourceStream, ReadBuffer and the catalogue.
    bool busy() const { return holdDepth_ > 0; }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    friend class WindowFace;
    friend class WindowXplFace;
    friend class CommandHold;

    void createControls();
    QWidget* widget(Control control) const;
    template <typename Widget> void bind(Widget*& member, Control control);
    void placeControls();
    void connectHandlers();
    void setCommandEnabled(QWidget* control, bool enabled);
    // Opens a browse dialog in `folder` on the file chosen last; the file the user accepts, or
    // else the last one again, goes into `field`.
    void browse(QFileDialog& dialog, const std::string& folder, std::string& chosen,
                QLineEdit* field);

    Prompts* prompts_;
    std::unique_ptr<Prompts> ownPrompts_;
    Registry* registry_;
    std::unique_ptr<WindowFace> face_;
    std::string odEVOfileName_;
    std::string odXPLFileName_;
    bool activated_ = false;
    // The state each command control would have if no command held the others off.
    std::map<QWidget*, bool> heldState_;
    int holdDepth_ = 0;

    // Every control of the control table, by its Control number.
    std::array<QWidget*, kControlCount> controls_{};
};

} // namespace quorvel
