// The main window in Qt: its controls, made from the control table, whose events go to the
// window's presenter and which show what the presenter tells its view.
#pragma once

#include "commands/DemuxJob.h"
#include "commands/StreamPanel.h"
#include "commands/WorkingState.h"
#include "playlist/XplReader.h"
#include "presenter/ControlTable.h"
#include "presenter/WindowView.h"

#include <QString>
#include <QWidget>

#include <array>
#include <functional>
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

class Presenter;
class QtWindowView;
class Registry;
class SettingValues;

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
    // First: the working state and the output factory below are the presenter's.
    std::unique_ptr<QtWindowView> view_;
    std::unique_ptr<Presenter> presenter_;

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
    QCheckBox* cbMkvWav;
    QCheckBox* cbMkvPgs;
    QCheckBox* cbMkvChapters;
    QLabel* lMkvFile;
    QLineEdit* eMkvFile;
    QToolButton* bbMkv;
    QPushButton* bMakeMkv;
    QPushButton* bDemux;
    QLabel* imLogo;
    QPushButton* bCancel;
    QStatusBar* StatusBar;
    std::array<QLabel*, 2> statusPanels{};
    std::unique_ptr<QFileDialog> odEVOfile;
    std::unique_ptr<QFileDialog> odXPL;
    std::unique_ptr<QFileDialog> sdMkv;

    // The presenter's working state, the playlist's label tables, and where the Demux job
    // creates its outputs (tests may hand out sinks of their own).
    WorkingState& state;
    AttrLabels& labels;
    std::function<std::unique_ptr<ByteSink>(const std::string&)>& outputFactory;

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
    void bbMkvClick();
    void bMakeMkvClick();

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
    bool busy() const;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    friend class QtWindowView;

    void createControls();
    void keepCostlyPaints();
    QWidget* widget(Control control) const;
    template <typename Widget> void bind(Widget*& member, Control control);
    void placeControls();
    void connectHandlers();
    // The window's place and size and the tree's width, for the settings.
    WindowLayout currentLayout() const;
    void restoreLayout(const WindowLayout& layout);
    // Gives the tree pane of the XPL page this many pixels more (or fewer), the text pane
    // keeping its width.
    void growTree(int by);

    Prompts* prompts_;
    std::unique_ptr<Prompts> ownPrompts_;
    // Every control of the control table, by its Control number.
    std::array<QWidget*, kControlCount> controls_{};
};

} // namespace quorvel
