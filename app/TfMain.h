// The main window in Qt: its controls, made from the control table, whose events go to the
// window's presenter and which show what the presenter tells its view.
#pragma once

#include "commands/StreamPanel.h"
#include "presenter/ControlTable.h"
#include "presenter/Presenter.h"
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

class QtWindowView;
class Registry;
class TfMain;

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

// The Qt view the presenter shows itself through. A base of TfMain, before the presenter, so
// that it is made before the presenter and goes after it.
class QtViewHolder {
protected:
    explicit QtViewHolder(TfMain& window);
    ~QtViewHolder();
    QtViewHolder(const QtViewHolder&) = delete;
    QtViewHolder& operator=(const QtViewHolder&) = delete;

    std::unique_ptr<QtWindowView> qtView_;
};

// The window. Its commands and event handlers (bCheckClick, FormActivate, RegRead, Resetcbs,
// ...), its working state and the playlist's label tables are the presenter's, and so by
// inheritance TfMain's own; what takes or gives Qt's types is declared here.
class TfMain : public QWidget, private QtViewHolder, public Presenter {
public:
    explicit TfMain(Prompts* prompts = nullptr, Registry* registry = nullptr,
                    QWidget* parent = nullptr);
    ~TfMain() override;

    // The widget's own enabled state; the presenter's of a control is isEnabled(Control).
    using QWidget::isEnabled;
    using QWidget::setEnabled;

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

    // Output.
    void log(const QString& text);
    void slog(const QString& text, int panel);
    int statusPanelWidth(int panel) const;

    // Dropped files, as Qt hands them over.
    void WMDropFiles(const QStringList& files);

    // The stream boxes: one by its id, and all 40 (video 0-7, audio 00-15, subpicture 00-15).
    QCheckBox* box(BoxId id) const;
    std::vector<QCheckBox*> allBoxes() const;

    // Runs a handler so that nothing it raises crosses the event loop: the error is shown
    // as the application's default error report.
    void runHandler(const std::function<void()>& handler);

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
