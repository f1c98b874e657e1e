// The main window in Qt: the controls of the control table, their events handed to the
// presenter, and the view the presenter shows its states and texts through.
#include "app/TfMain.h"

#include "app/PaintCacheStyle.h"
#include "app/Pictures.h"
#include "platform/DisplayText.h"
#include "presenter/ControlTable.h"
#include "presenter/Presenter.h"

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace quorvel {

// The same decoding as the chapter and mkvmerge files of the command-line tool.
QString fromBytes(const std::string& bytes) {
    // fromStdString reads its input as UTF-8, so the bytes go through displayUtf8 first.
    return QString::fromStdString(displayUtf8(bytes));
}

// The way back is plain UTF-8 with no inverse of displayUtf8: bytes that it altered for showing
// come back altered.
std::string toBytes(const QString& text) {
    return text.toUtf8().toStdString();
}

bool Prompts::runFileDialog(QFileDialog& dialog) {
    // exec() blocks in an event loop of its own until the dialog closes; cancelling or closing it
    // gives false, which pickFile turns into no file.
    return dialog.exec() == QDialog::Accepted;
}

bool Prompts::confirm(QWidget* parent, const QString& title, const QString& question) {
    QMessageBox box(QMessageBox::Question, title, question, QMessageBox::Yes | QMessageBox::No,
                    parent);
    // Enter declines, and so does anything else that ends the box without a press on Yes.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void Prompts::reportError(QWidget* parent, const QString& text) {
    QMessageBox::critical(parent, QApplication::applicationDisplayName(), text);
}

namespace {

// Where a control shows its text: an edit's, a button's or a label's text, a group's title,
// or the tab of a page of `pages`.
void showText(QWidget& control, const QString& text, QTabWidget* pages) {
    // QAbstractButton covers push buttons, tool buttons and check boxes alike. A control that fits
    // no branch, or a page when `pages` is null, keeps what it shows and the text is dropped.
    if (auto* edit = qobject_cast<QLineEdit*>(&control)) {
        // setText cuts a text to the edit's typing limit; a text given is shown whole.
        edit->setMaxLength(std::max(edit->maxLength(), static_cast<int>(text.size())));
        // The limit only grows: after a text of 14 characters in an edit limited to 10, the user
        // can type up to 14 as well.
        edit->setText(text);
    } else if (auto* button = qobject_cast<QAbstractButton*>(&control)) {
        button->setText(text);
    } else if (auto* label = qobject_cast<QLabel*>(&control)) {
        label->setText(text);
    } else if (auto* group = qobject_cast<QGroupBox*>(&control)) {
        group->setTitle(text);
    } else if (pages != nullptr && pages->indexOf(&control) >= 0) {
        pages->setTabText(pages->indexOf(&control), text);
    }
}

} // namespace

// What the presenter asks of the window, done with Qt's widgets.
class QtWindowView final : public WindowView {
public:
    // Only the reference is kept: the window is still under construction here, and its controls do
    // not exist until createControls has run, so no method of the view that reaches for a control
    // may be called before that.
    explicit QtWindowView(TfMain& window) : w_(window) {}

    void setText(Control control, const std::string& text) override {
        // The window is no case of showText, which would drop its text.
        if (control == Control::fMain) {
            w_.setWindowTitle(fromBytes(text));
        } else {
            showText(*w_.widget(control), fromBytes(text), w_.PageControl);
        }
    }
    std::string text(Control control) const override {
        // Only edits are read back: for a label, a button or a group the result is empty, although
        // setText can change what they show.
        const auto* edit = qobject_cast<const QLineEdit*>(w_.widget(control));
        return edit != nullptr ? toBytes(edit->text()) : std::string();
    }
    void setHint(Control control, const std::string& hint) override {
        w_.widget(control)->setToolTip(fromBytes(hint));
    }
    void setEnabled(Control control, bool enabled) override {
        w_.widget(control)->setEnabled(enabled);
    }
    void setChecked(Control control, bool checked) override {
        // A control that is not a button has no mark, so the call leaves it alone; isChecked
        // likewise answers false for it.
        if (auto* button = qobject_cast<QAbstractButton*>(w_.widget(control))) {
            // The presenter knows of its own changes: only the user's come back as clicks.
            const QSignalBlocker quiet(button);
            // setChecked emits toggled, the signal connectHandlers listens to for the stream
            // boxes. The blocker lifts at the end of this block, so the user's next click is heard
            // again.
            button->setChecked(checked);
        }
    }
    bool isChecked(Control control) const override {
        const auto* button = qobject_cast<const QAbstractButton*>(w_.widget(control));
        return button != nullptr && button->isChecked();
    }
    void setVisible(Control control, bool visible) override {
        w_.widget(control)->setVisible(visible);
    }
    void showPage(Control page) override { w_.PageControl->setCurrentWidget(w_.widget(page)); }
    void acceptDrops(bool accept) override { w_.setAcceptDrops(accept); }

    void appendLog(const std::string& line) override {
        w_.mMessage->appendPlainText(fromBytes(line));
    }
    void setStatusPanel(int panel, const std::string& text) override {
        // at() throws for a panel the bar does not have; a negative number becomes a huge index
        // and throws too.
        QLabel* label = w_.statusPanels.at(static_cast<std::size_t>(panel));
        const QString shown = fromBytes(text);
        label->setText(shown);
        // Painted at once: Read XPL lets no events run, and its progress shows here only.
        const int width = QFontMetrics(w_.StatusBar->font()).horizontalAdvance(shown + "a");
        // setFixedWidth sets the minimum and maximum width together, so minimumWidth() is the
        // width last given, whether or not the bar has been laid out since. When the new text
        // needs the same width, no panel moves and the label alone is repainted.
        if (width == label->minimumWidth()) {
            label->repaint();
            return;
        }
        // The measured width includes one extra letter "a" as room after the text. A new width
        // moves the panels to the right of this one, so the whole bar is placed and painted again
        // below.
        label->setFixedWidth(width);
        // The bar places its panels now instead of when events next run, and draws the
        // frame around each.
        w_.StatusBar->layout()->activate();
        w_.StatusBar->repaint();
    }

    void clearTree() override { w_.tvXPL->clear(); }
    void addTreeRoot(const std::string& text) override {
        auto* item = new QTreeWidgetItem(QStringList(fromBytes(text)));
        w_.tvXPL->addTopLevelItem(item);
        // An item can be expanded or collapsed only once it is in a tree, so this follows
        // addTopLevelItem. The tree owns the item from then on and deletes it in clear().
        item->setExpanded(false);
    }
    void addTreeChild(int root, const std::string& text) override {
        // `root` counts the top-level lines from 0 in the order addTreeRoot added them since the
        // last clearTree. For a number without a line the child is dropped.
        if (QTreeWidgetItem* parent = w_.tvXPL->topLevelItem(root)) {
            parent->addChild(new QTreeWidgetItem(QStringList(fromBytes(text))));
        }
    }
    void setTagLines(const std::vector<std::string>& lines) override {
        QStringList shown;
        shown.reserve(static_cast<qsizetype>(lines.size()));
        for (const std::string& line : lines) {
            shown << fromBytes(line);
        }
        // The lines are joined and set in one call, which replaces the former text and lays the
        // new one out once instead of once a line.
        w_.mXPL->setPlainText(shown.join('\n'));
    }

    bool ask(const std::string& title, const std::string& question) override {
        // prompts_ is looked up at each call, not when the view is made: the window's constructor
        // settles it after creating the view.
        return w_.prompts_->confirm(&w_, fromBytes(title), fromBytes(question));
    }
    void showError(const std::string& text) override {
        w_.prompts_->reportError(&w_, fromBytes(text));
    }
    std::optional<std::string> pickFile(FileDialog dialog, const std::string& folder,
                                        const std::string& fileName) override {
        // The three dialogs live as long as the window and are used again, so the folder and name
        // left from the last use are replaced each time before one is shown.
        QFileDialog& shown = dialog == FileDialog::EvoFile    ? *w_.odEVOfile
                             : dialog == FileDialog::Playlist ? *w_.odXPL
                                                              : *w_.sdMkv;
        shown.setDirectory(fromBytes(folder));
        // The name is looked up in the dialog's current folder, so the folder has to be set first.
        shown.selectFile(fromBytes(fileName));
        // The selection is read only after the dialog was accepted; the test for an empty list
        // guards the first() below.
        if (!w_.prompts_->runFileDialog(shown) || shown.selectedFiles().isEmpty()) {
            return std::nullopt;
        }
        // Dropped files get the same conversion in TfMain::WMDropFiles, so the presenter sees one
        // form of path from both ways. On Windows "C:/a/b.evo" becomes "C:\a\b.evo"; where the
        // separator is "/" nothing changes.
        return toBytes(QDir::toNativeSeparators(shown.selectedFiles().first()));
    }

    // Events delivered here can come back into the window: a click on a button calls
    // Presenter::run again while the presenter's caller of this method is still at work.
    void processEvents() override { QCoreApplication::processEvents(); }
    // Paints before returning, without waiting for the event loop; keepCostlyPaints makes this
    // cheaper.
    void repaint() override { w_.repaint(); }

    WindowLayout layout() const override { return w_.currentLayout(); }
    void restoreLayout(const WindowLayout& layout) override { w_.restoreLayout(layout); }

private:
    TfMain& w_;
};

// Members are initialised in the order of their declaration, not of this list: view_ must be
// declared before presenter_, which is given it, and presenter_ before state, labels and
// outputFactory, which are taken from it.
TfMain::TfMain(Prompts* prompts, Registry* registry, QWidget* parent)
    : QWidget(parent), view_(std::make_unique<QtWindowView>(*this)),
      presenter_(std::make_unique<Presenter>(*view_, registry)), state(presenter_->state),
      labels(presenter_->labels), outputFactory(presenter_->outputFactory), prompts_(prompts) {
    // Prompts given by the caller stay the caller's and must outlive the window; ownPrompts_ is
    // filled only when none were given.
    if (prompts_ == nullptr) {
        ownPrompts_ = std::make_unique<Prompts>();
        prompts_ = ownPrompts_.get();
    }
    // The order matters: start() may use the controls through the view, so they must exist, and
    // the handlers are connected last, so that no signal raised while the controls are made and
    // filled reaches the presenter as if the user had caused it.
    createControls();
    presenter_->start();
    connectHandlers();
}

// Defined here, where QtWindowView and Presenter are complete types, as the unique_ptr members
// need to delete them.
TfMain::~TfMain() = default;

namespace {

// For the texts of the design tables: the length is passed because a string_view need not end in a
// zero byte, and the text is taken as UTF-8 without displayUtf8.
QString fromView(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QRect rectOf(const Place& place) {
    return {place.left, place.top, place.width, place.height};
}

// A control of the kind's widget, in its parent.
QWidget* makeWidget(ControlKind kind, QWidget* parent) {
    // The class made here is what giveLooks casts to and what bind expects of the member, so the
    // three have to change together.
    switch (kind) {
    case ControlKind::Window:
        // The window is not made anew: createControls passes `this` as the parent and gets it back
        // as the control.
        return parent;
    case ControlKind::Edit:
        return new QLineEdit(parent);
    case ControlKind::BrowseButton:
        return new QToolButton(parent);
    case ControlKind::Button:
        return new QPushButton(parent);
    case ControlKind::Pages:
        return new QTabWidget(parent);
    case ControlKind::Page:
        return new QWidget(parent);
    case ControlKind::LogView:
    case ControlKind::TagView:
        return new QPlainTextEdit(parent);
    case ControlKind::Splitter:
        return new QSplitter(parent);
    case ControlKind::Tree:
        return new QTreeWidget(parent);
    case ControlKind::Group:
        return new QGroupBox(parent);
    case ControlKind::Label:
    case ControlKind::Picture:
        return new QLabel(parent);
    case ControlKind::CheckBox:
        return new QCheckBox(parent);
    case ControlKind::StatusBar:
        return new QStatusBar(parent);
    }
    // A new kind needs a case above: createControls uses the result without testing it for null.
    return nullptr;
}

// What each kind looks like beside its place, hint and caption.
void giveLooks(QWidget& widget, const ControlDesign& design) {
    // The static casts below rest on makeWidget having made the widget from the same design.kind;
    // they are not checked at run time.
    switch (design.kind) {
    case ControlKind::Edit: {
        auto& edit = static_cast<QLineEdit&>(widget);
        edit.setReadOnly((design.style & StyleReadOnly) != 0);
        // Zero means the design sets no limit, and the edit keeps Qt's own.
        if (design.maxLength > 0) {
            edit.setMaxLength(design.maxLength);
        }
        break;
    }
    case ControlKind::BrowseButton:
        static_cast<QToolButton&>(widget).setIcon(openFolderIcon());
        break;
    case ControlKind::LogView: {
        auto& log = static_cast<QPlainTextEdit&>(widget);
        log.setReadOnly(true);
        log.setLineWrapMode(QPlainTextEdit::NoWrap);
        log.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        log.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        break;
    }
    case ControlKind::TagView: {
        auto& view = static_cast<QPlainTextEdit&>(widget);
        view.setReadOnly(true);
        view.setLineWrapMode(QPlainTextEdit::NoWrap);
        view.setMinimumWidth(50);
        QFont fixed(fromView(kFixedFont));
        fixed.setStyleHint(QFont::Monospace);
        fixed.setPixelSize(kFontPixels);
        view.setFont(fixed);
        break;
    }
    case ControlKind::Splitter: {
        auto& splitter = static_cast<QSplitter&>(widget);
        splitter.setOrientation(Qt::Horizontal);
        // Together with the minimum width of 50 that the tree and the tag view set, this keeps
        // both panes visible however far the handle is dragged.
        splitter.setChildrenCollapsible(false);
        break;
    }
    case ControlKind::Tree: {
        auto& tree = static_cast<QTreeWidget&>(widget);
        tree.setHeaderHidden(true);
        tree.setIndentation(19);
        tree.setSelectionMode(QAbstractItemView::ExtendedSelection);
        tree.setMinimumWidth(50);
        break;
    }
    case ControlKind::Picture:
        static_cast<QLabel&>(widget).setPixmap(logoPicture());
        break;
    case ControlKind::CheckBox:
        // The check mark takes more room here than in the design: the option boxes keep
        // their captions whole.
        if (!isBox(design.control)) {
            // The designed width is never reduced: designed 90 with a hint of 104 gives 104, while
            // a hint of 80 leaves 90. The hint is measured from the caption and the widget's width
            // from its geometry, so createControls sets both before it calls giveLooks.
            widget.resize(std::max(widget.width(), widget.sizeHint().width()), widget.height());
        }
        break;
    case ControlKind::StatusBar:
        static_cast<QStatusBar&>(widget).setSizeGripEnabled(false);
        break;
    default:
        break;
    }
    if ((design.style & StyleBold) != 0) {
        // Starting from the widget's present font changes the weight alone and keeps the face and
        // size, including the fixed font given to a tag view above.
        QFont bold = widget.font();
        bold.setBold(true);
        widget.setFont(bold);
    }
}

// A control that its parent lays out: a page holds it alone, without margins; a splitter
// puts it beside the ones before it.
void layOut(QWidget& widget, QWidget& parent) {
    if (auto* splitter = qobject_cast<QSplitter*>(&parent)) {
        // Panes are numbered in the order of these calls, so the tree must stand before the text
        // pane in the control table: growTree, setTreeWidth and currentLayout take the first width
        // as the tree's.
        splitter->addWidget(&widget);
        return;
    }
    if (qobject_cast<QTabWidget*>(&parent) != nullptr) {
        return; // a page: its tab holds it
    }
    // The first control laid out in a page creates the layout; a further one finds it and goes
    // below the first.
    auto* layout = qobject_cast<QVBoxLayout*>(parent.layout());
    if (layout == nullptr) {
        layout = new QVBoxLayout(&parent);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    layout->addWidget(&widget);
}

} // namespace

QWidget* TfMain::widget(Control control) const {
    // createControls fills the array in the order of the Control values, so while its loop runs
    // only controls earlier in the table can be asked for.
    return controls_[static_cast<std::size_t>(control)];
}

template <typename Widget> void TfMain::bind(Widget*& member, Control control) {
    // The cast gives null when the member's class and the kind in the control table disagree; the
    // assertion shows that at start-up in builds that have assertions enabled.
    member = qobject_cast<Widget*>(widget(control));
    Q_ASSERT(member != nullptr);
}

void TfMain::createControls() {
    setWindowIcon(applicationIcon());
    // The layout is designed for Tahoma at 11 pixels; where it is missing, a face of
    // similar width keeps the captions inside their controls.
    QFont::insertSubstitutions(fromView(kFormFont),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                                QStringLiteral("Nimbus Sans"), QStringLiteral("Arial"),
                                QStringLiteral("DejaVu Sans Condensed")});
    QFont formFont(fromView(kFormFont));
    // Sized in pixels like the places in the control table, so the captions keep their proportion
    // to the controls whatever the screen's resolution in points.
    formFont.setPixelSize(kFontPixels);
    setFont(formFont);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
    resize(kDesignedWidth, kDesignedHeight);
    // With this minimum, anchoredPlace and boxPlace work from a window no smaller than the design.
    setMinimumSize(kDesignedWidth, kDesignedHeight);
    move(0, 0);

    // Each control once, from the table: parents come before their children.
    for (int n = 0; n < kControlCount; ++n) {
        const ControlDesign design = controlDesign(static_cast<Control>(n));
        // The window has no parent in the table. Its own entry must come first: once it is stored
        // in controls_, widget(Control::fMain) serves as the parent of the others.
        QWidget* parent = design.control == Control::fMain ? nullptr : widget(design.parent);
        QWidget* control = makeWidget(design.kind, parent == nullptr ? this : parent);
        controls_[static_cast<std::size_t>(n)] = control;
        control->setObjectName(fromView(design.name));
        if (!design.hint.empty()) {
            control->setToolTip(fromView(shortHint(design.hint)));
        }
        if (design.kind == ControlKind::Page) {
            // A page's caption belongs to its tab, so it is given here and not by showText, and
            // addTab also takes the page into the tab widget. The cast requires that a page's
            // parent in the table is of the kind Pages.
            static_cast<QTabWidget*>(parent)->addTab(control, fromView(design.caption));
        } else if (design.control != Control::fMain) {
            showText(*control, fromView(design.caption), nullptr);
        }
        switch (design.place.placing) {
        case Placing::Rect:
            if (design.control != Control::fMain) {
                // The window is left out, as its size and position were set before the loop.
                control->setGeometry(rectOf(design.place));
            }
            break;
        case Placing::Point:
            control->move(design.place.left, design.place.top);
            // Only the corner is designed; the size follows from the text and font, so the caption
            // has to be set before this.
            control->adjustSize();
            break;
        case Placing::Parent:
            layOut(*control, *parent);
            break;
        }
        // Last, as a check box's width is worked out from the caption and geometry given above.
        giveLooks(*control, design);
    }
    bind(eEVOfile, Control::eEVOfile);
    bind(bbEVO, Control::bbEVO);
    bind(bCheck, Control::bCheck);
    bind(eXPLfile, Control::eXPLfile);
    bind(bbXPL, Control::bbXPL);
    bind(bReadXPL, Control::bReadXPL);
    bind(PageControl, Control::PageControl);
    bind(tsStatus, Control::tsStatus);
    bind(tsVideo, Control::tsVideo);
    bind(tsAudio, Control::tsAudio);
    bind(tsSubpicture, Control::tsSubpicture);
    bind(tsXPL, Control::tsXPL);
    bind(tsOption, Control::tsOption);
    bind(mMessage, Control::mMessage);
    bind(splXPL, Control::splXPL);
    bind(tvXPL, Control::tvXPL);
    bind(mXPL, Control::mXPL);
    bind(gbFile, Control::gbFile);
    bind(lVideoExt, Control::lVideoExt);
    bind(eVideoExt, Control::eVideoExt);
    bind(eAudioExt, Control::eAudioExt);
    bind(eSubExt, Control::eSubExt);
    bind(lWorkdir, Control::lWorkdir);
    bind(eWorkdir, Control::eWorkdir);
    bind(cbContinue, Control::cbContinue);
    bind(cbFastCheck, Control::cbFastCheck);
    bind(cbMkvWav, Control::cbMkvWav);
    bind(cbMkvPgs, Control::cbMkvPgs);
    bind(cbMkvChapters, Control::cbMkvChapters);
    bind(lMkvFile, Control::lMkvFile);
    bind(eMkvFile, Control::eMkvFile);
    bind(bbMkv, Control::bbMkv);
    bind(bMakeMkv, Control::bMakeMkv);
    bind(bDemux, Control::bDemux);
    bind(imLogo, Control::imLogo);
    bind(bCancel, Control::bCancel);
    bind(StatusBar, Control::StatusBar);
    for (int n = 0; n < kVideoCheckBoxes; ++n) {
        bind(cbVideo[static_cast<std::size_t>(n)], boxControl(StreamKind::Video, n));
    }
    for (int n = 0; n < kAudioCheckBoxes; ++n) {
        bind(cbAudio[static_cast<std::size_t>(n)], boxControl(StreamKind::Audio, n));
    }
    for (int n = 0; n < kSubpictureCheckBoxes; ++n) {
        bind(cbSub[static_cast<std::size_t>(n)], boxControl(StreamKind::Subpicture, n));
    }

    // When the splitter itself is resized, the added room goes to the pane numbered 1, the text
    // pane; for a resize of the window, resizeEvent then gives the gain to the tree through
    // growTree.
    splXPL->setStretchFactor(1, 1);
    // The tree's width is a setting; the text pane takes the rest.
    splXPL->setSizes({0, 240});

    for (std::size_t panel = 0; panel < statusPanels.size(); ++panel) {
        statusPanels[panel] = new QLabel(StatusBar);
        statusPanels[panel]->setObjectName(QStringLiteral("StatusPanel%1").arg(panel));
        StatusBar->addWidget(statusPanels[panel]);
        statusPanels[panel]->setText(fromView(kStatusPanels[panel].text));
        // setStatusPanel and statusPanelWidth read this width back as the label's minimumWidth().
        statusPanels[panel]->setFixedWidth(kStatusPanels[panel].width);
    }
    // Each panel keeps the height the bar's row gives it: a panel fixed in both directions
    // takes a new text without asking the bar to measure every panel's text and lay itself
    // out again, which every progress line of a pass would otherwise cost.
    StatusBar->layout()->activate();
    for (QLabel* panel : statusPanels) {
        // height() is the row's height only because the layout was activated just before; a label
        // not yet placed would report a default height and be fixed at that.
        panel->setFixedHeight(panel->height());
    }

    const auto makeDialog = [this](const FileDialogDesign& design) {
        // The dialog has two owners, the window as its parent and the pointer returned. That works
        // because the window's members are destroyed before QWidget deletes its children: the
        // pointer deletes the dialog, which then leaves the window's list of children.
        auto dialog = std::make_unique<QFileDialog>(this);
        dialog->setObjectName(fromView(design.name));
        if (!design.title.empty()) {
            dialog->setWindowTitle(fromView(design.title));
        }
        // Qt takes the patterns from the parentheses: the name "Video" and the pattern "*.evo"
        // give "Video (*.evo)".
        dialog->setNameFilter(fromView(design.filterName) + QStringLiteral(" (") +
                              fromView(design.filterPattern) + QStringLiteral(")"));
        dialog->setDefaultSuffix(fromView(design.defaultSuffix));
        // ExistingFile refuses a name that is not on the disk; AnyFile lets the user type the name
        // of a file still to be made.
        dialog->setFileMode(design.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
        dialog->setAcceptMode(design.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        // The name chosen is the one the user sees: the disc layout is read from it.
        dialog->setOption(QFileDialog::DontResolveSymlinks, true);
        dialog->setSizeGripEnabled(true);
        return dialog;
    };
    odEVOfile = makeDialog(fileDialogDesign(FileDialog::EvoFile));
    odXPL = makeDialog(fileDialogDesign(FileDialog::Playlist));
    sdMkv = makeDialog(fileDialogDesign(FileDialog::MkvFile));

    // Neighbouring entries are chained in order: three entries give the calls (0, 1) and (1, 2).
    // Starting at 1 keeps n - 1 in range, and a table with fewer than two entries makes no call.
    for (std::size_t n = 1; n < kTabOrder.size(); ++n) {
        QWidget::setTabOrder(widget(kTabOrder[n - 1]), widget(kTabOrder[n]));
    }
    // Needs PageControl bound and controls_ filled, so it comes after both.
    keepCostlyPaints();
}

// The pages' frame and tabs, the scroll views' frames and scroll bars and the edits' rounded
// panels are most of what a repaint of the whole window costs (a pass asks for one every
// 64 MiB): they are painted from the pixels kept of them while nothing they depend on changed.
void TfMain::keepCostlyPaints() {
    // PaintCacheStyle draws with a Fusion style of its own, so under any other application style
    // these controls would look different from the rest of the window; they then keep the
    // application's style.
    if (!PaintCacheStyle::suitsApplicationStyle()) {
        return;
    }
    auto* style = new PaintCacheStyle;
    // setStyle does not take ownership of a style, so the window owns it. One style can serve all
    // these widgets because the pixels it keeps are filed by widget.
    style->setParent(this);
    PageControl->setStyle(style);
    // A style set on a widget does not pass to its children, so the tab bar here and each view's
    // scroll bars below are given it themselves.
    PageControl->tabBar()->setStyle(style);
    for (QWidget* control : controls_) {
        // Matches the log, the tag view and the tree, which are all scroll areas.
        if (auto* view = qobject_cast<QAbstractScrollArea*>(control)) {
            view->setStyle(style);
            view->verticalScrollBar()->setStyle(style);
            view->horizontalScrollBar()->setStyle(style);
        } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
            edit->setStyle(style);
        }
    }
}

void TfMain::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Comes before growTree, so that the splitter already has its new room when the tree's width
    // is changed.
    placeControls();
    // The room a wider window gains goes to the tree, whose lines the designed width cuts;
    // the text pane keeps its width.
    if (event->oldSize().isValid()) {
        // From a width of 700 to 760 the tree gains 60; back to 700 it gets -60, and growTree
        // stops at 0. The first event of a new window has no valid old size and so no gain to hand
        // out.
        growTree(event->size().width() - event->oldSize().width());
    }
}

// The window's own controls keep their distances to their anchored edges; the stream boxes
// widen with the window.
void TfMain::placeControls() {
    for (const ControlDesign& design : kNamedControlDesigns) {
        // A control without anchors stays where createControls put it.
        if (design.anchors != 0) {
            widget(design.control)->setGeometry(rectOf(anchoredPlace(design, width(), height())));
        }
    }
    for (int n = 0; n < kBoxCount; ++n) {
        // The stream boxes follow the named controls in Control without a gap, so box 0 is the
        // value kNamedControls and box n lies n further on.
        widget(static_cast<Control>(kNamedControls + n))->setGeometry(rectOf(boxPlace(n, width())));
    }
}

void TfMain::connectHandlers() {
    // Ties a signal to a method of the presenter, called inside Presenter::run like all handlers
    // of user events. The lambda takes no arguments, so the checked state that clicked and toggled
    // carry is dropped, and `this` as the context ends the connection with the window.
    auto on = [this](auto* sender, auto signal, void (Presenter::*handler)()) {
        connect(sender, signal, this, [this, handler] {
            presenter_->run([this, handler] { ((*presenter_).*handler)(); });
        });
    };
    for (const auto& [clicked, handler] : kClickHandlers) {
        // Each control named in kClickHandlers must be a button of some kind, or the cast gives
        // null and nothing is connected.
        on(qobject_cast<QAbstractButton*>(widget(clicked)), &QAbstractButton::clicked, handler);
    }
    // The user's every change of a mark.
    for (QCheckBox* checkBox : allBoxes()) {
        // Boxes of all three stream kinds share this one handler, despite its name.
        on(checkBox, &QCheckBox::toggled, &Presenter::cbVideoClick);
    }
}

void TfMain::runHandler(const std::function<void()>& handler) {
    // The forwarding methods below call the presenter directly, outside run. Code that answers an
    // event wraps them in this, as dropEvent, showEvent and startWindow do.
    presenter_->run(handler);
}

bool TfMain::busy() const {
    return presenter_->busy();
}

// ---- output ----

void TfMain::log(const QString& text) {
    presenter_->log(toBytes(text));
}

void TfMain::slog(const QString& text, int panel) {
    presenter_->slog(toBytes(text), panel);
}

int TfMain::statusPanelWidth(int panel) const {
    // The minimum width is the one last fixed for the panel; width() could still be the former one
    // until the bar is laid out.
    return statusPanels.at(static_cast<std::size_t>(panel))->minimumWidth();
}

// ---- source selection ----

void TfMain::bbEVOClick() {
    presenter_->bbEVOClick();
}

void TfMain::bbXPLClick() {
    presenter_->bbXPLClick();
}

void TfMain::WMDropFiles(const QStringList& files) {
    std::vector<std::string> names;
    for (const QString& file : files) {
        names.push_back(toBytes(QDir::toNativeSeparators(file)));
    }
    presenter_->WMDropFiles(names);
}

void TfMain::EVOadj() {
    presenter_->EVOadj();
}

void TfMain::XPLadj() {
    presenter_->XPLadj();
}

void TfMain::dragEnterEvent(QDragEnterEvent* event) {
    // The presenter is asked as the drag enters, so whether it takes files is decided by its state
    // at that moment.
    if (event->mimeData()->hasUrls() && presenter_->acceptsDrops()) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void TfMain::dropEvent(QDropEvent* event) {
    QStringList files;
    for (const QUrl& url : event->mimeData()->urls()) {
        files << url.toLocalFile();
    }
    event->acceptProposedAction();
    runHandler([this, files] { WMDropFiles(files); });
}

// ---- stream panel ----

QCheckBox* TfMain::box(BoxId id) const {
    // slotOf gives the place of the pointer within one of the three arrays, or null; a caller must
    // therefore be ready for a null box.
    QCheckBox* const* found = slotOf(id.kind, id.box, cbVideo, cbAudio, cbSub);
    return found ? *found : nullptr;
}

std::vector<QCheckBox*> TfMain::allBoxes() const {
    // The order is video, audio, subpicture, each by box number.
    std::vector<QCheckBox*> boxes(cbVideo.begin(), cbVideo.end());
    boxes.insert(boxes.end(), cbAudio.begin(), cbAudio.end());
    boxes.insert(boxes.end(), cbSub.begin(), cbSub.end());
    return boxes;
}

void TfMain::Resetcbs() {
    presenter_->Resetcbs();
}

void TfMain::cbVideoClick() {
    presenter_->cbVideoClick();
}

// ---- commands ----

void TfMain::bCheckClick() {
    presenter_->bCheckClick();
}

void TfMain::bDemuxClick() {
    presenter_->bDemuxClick();
}

void TfMain::bCancelClick() {
    presenter_->bCancelClick();
}

void TfMain::bReadXPLClick() {
    presenter_->bReadXPLClick();
}

void TfMain::bbMkvClick() {
    presenter_->bbMkvClick();
}

void TfMain::bMakeMkvClick() {
    presenter_->bMakeMkvClick();
}

// ---- settings ----

void TfMain::RegRead() {
    presenter_->RegRead();
}

void TfMain::RegWrite() {
    presenter_->RegWrite();
}

void TfMain::showSettings(const SettingValues& values) {
    presenter_->showSettings(values);
}

SettingValues TfMain::shownSettings() const {
    return presenter_->shownSettings();
}

// ---- start-up and shut-down ----

void TfMain::FormShow() {
    presenter_->FormShow();
}

void TfMain::FormActivate() {
    presenter_->FormActivate();
}

void TfMain::FormClose() {
    presenter_->FormClose();
}

void TfMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Runs at every show event, not only the first.
    runHandler([this] { FormShow(); });
}

void TfMain::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The presenter acts on the first activation only.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        // ActivationChange comes when the window loses activation as well as when it gains it,
        // hence the test of isActiveWindow(). startWindow calls FormActivate too, so this may be
        // the first call or a later one.
        runHandler([this] { FormActivate(); });
    }
}

void TfMain::closeEvent(QCloseEvent* event) {
    // Runs before the event is accepted, while the window is still open and its layout can be
    // read. Nothing the handler does keeps the window open, as the event is accepted in any case.
    runHandler([this] { FormClose(); });
    event->accept();
}

} // namespace quorvel
