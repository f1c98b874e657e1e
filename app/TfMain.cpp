// The main window: controls in their designed places, and thin handlers over the core.
#include "app/TfMain.h"

#include "QuorvelVersion.h"
#include "app/Pictures.h"
#include "commands/ReadEvo.h"
#include "commands/ReadXpl.h"
#include "commands/Settings.h"
#include "platform/DisplayText.h"
#include "presenter/ControlTable.h"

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
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace quorvel {

// The same decoding as the chapter and mkvmerge files of the command-line tool.
QString fromBytes(const std::string& bytes) {
    return QString::fromStdString(displayUtf8(bytes));
}

std::string toBytes(const QString& text) {
    return text.toUtf8().toStdString();
}

namespace {

// A box's caption is shown decoded, but output names are made from its own bytes, which
// a playlist label need not hold as valid UTF-8.
constexpr const char* kCaptionBytes = "captionBytes";

void setCaption(QCheckBox& box, const std::string& bytes) {
    box.setText(fromBytes(bytes));
    box.setProperty(kCaptionBytes, QByteArray::fromStdString(bytes));
}

std::string captionBytes(const QCheckBox& box) {
    const QVariant bytes = box.property(kCaptionBytes);
    return bytes.isValid() ? bytes.toByteArray().toStdString() : toBytes(box.text());
}

} // namespace

bool Prompts::runFileDialog(QFileDialog& dialog) {
    return dialog.exec() == QDialog::Accepted;
}

bool Prompts::confirm(QWidget* parent, const QString& title, const QString& question) {
    QMessageBox box(QMessageBox::Question, title, question, QMessageBox::Yes | QMessageBox::No,
                    parent);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void Prompts::reportError(QWidget* parent, const QString& text) {
    QMessageBox::critical(parent, QApplication::applicationDisplayName(), text);
}

// What the core commands read from and report to the window.
class WindowFace final : public DemuxJobFace {
public:
    explicit WindowFace(TfMain& window) : w_(window) {}

    void log(const std::string& line) override { w_.log(fromBytes(line)); }
    void status(const std::string& text) override { w_.slog(fromBytes(text), 0); }
    bool isChecked(StreamKind kind, int box) const override {
        QCheckBox* checkBox = w_.box({kind, box});
        return checkBox != nullptr && checkBox->isChecked();
    }
    bool fastCheckEnabled() const override { return w_.cbFastCheck->isChecked(); }
    void passStarted() override { w_.bCancel->setEnabled(true); }
    void passEnded() override { w_.bCancel->setEnabled(false); }
    void progress(const std::string& line) override {
        w_.slog(fromBytes(line), 1);
        QCoreApplication::processEvents();
    }
    void repaint() override { w_.repaint(); }
    std::string longTimeFormat() const override {
        return toBytes(QLocale().timeFormat(QLocale::LongFormat));
    }
    bool continueChecked() const override { return w_.cbContinue->isChecked(); }
    std::string outputFolder() const override { return toBytes(w_.eWorkdir->text()); }
    std::string extension(StreamKind kind) const override {
        const std::array<QLineEdit*, kStreamKinds.size()> fields{w_.eVideoExt, w_.eAudioExt,
                                                                 w_.eSubExt};
        return toBytes(fields[static_cast<std::size_t>(kind)]->text());
    }
    bool createsOutput(BoxId id) const override {
        QCheckBox* checkBox = w_.box(id);
        return checkBox->isChecked() && checkBox->isEnabled();
    }
    std::optional<std::string> caption(BoxId id) const override {
        return captionBytes(*w_.box(id));
    }
    std::unique_ptr<ByteSink> openOutput(const std::string& name) override {
        return w_.outputFactory ? w_.outputFactory(name) : DemuxJobFace::openOutput(name);
    }

private:
    TfMain& w_;
};

// What Read XPL shows: the reading's progress, the file view, and the tree, the log and the
// stream boxes as the title stage fills them.
class WindowXplFace final : public ReadXplFace {
public:
    explicit WindowXplFace(TfMain& window) : w_(window) {}

    void readingStarted() override {
        w_.mXPL->clear();
        w_.mXPL->hide();
    }
    void readProgress(const std::string& text) override { w_.slog(fromBytes(text), 1); }
    // The view always holds what was read; it is shown again only after a normal end.
    void tagLinesRead(const std::vector<TagLine>& lines, bool complete) override {
        QStringList shown;
        shown.reserve(static_cast<qsizetype>(lines.size()));
        for (const TagLine& line : lines) {
            shown << fromBytes(shownTagLine(line));
        }
        w_.mXPL->setPlainText(shown.join('\n'));
        if (complete) {
            w_.mXPL->show();
        }
    }

    void clearTree() override {
        w_.tvXPL->clear();
        roots_.fill(nullptr);
    }
    void addRoot(TreeRoot root, const std::string& text) override {
        auto* item = new QTreeWidgetItem(QStringList(fromBytes(text)));
        w_.tvXPL->addTopLevelItem(item);
        item->setExpanded(false);
        roots_[static_cast<std::size_t>(root)] = item;
    }
    void addChild(TreeRoot root, const std::string& text) override {
        if (QTreeWidgetItem* parent = roots_[static_cast<std::size_t>(root)]) {
            parent->addChild(new QTreeWidgetItem(QStringList(fromBytes(text))));
        }
    }
    void log(const std::string& line) override { w_.log(fromBytes(line)); }
    void setBox(StreamKind kind, int box, const std::string& label, bool setHint) override {
        QCheckBox* checkBox = w_.box({kind, box});
        if (checkBox == nullptr) {
            return;
        }
        checkBox->setEnabled(true);
        checkBox->setChecked(true);
        setCaption(*checkBox, label);
        if (setHint) {
            checkBox->setToolTip(fromBytes(label));
        }
    }

private:
    TfMain& w_;
    std::array<QTreeWidgetItem*, kTreeRoots.size()> roots_{};
};

// Holds off, for one command, everything that would share SourceStream, ReadBuffer or the
// catalogue with it: the three commands, the browse buttons and dropping. The stream boxes
// stay clickable. Each held control returns to the state the commands gave it meanwhile.
class CommandHold {
public:
    explicit CommandHold(TfMain& window) : w_(window) {
        if (w_.holdDepth_++ == 0) {
            for (QWidget* control : heldControls()) {
                w_.heldState_[control] = control->isEnabled();
                control->setEnabled(false);
            }
        }
    }
    ~CommandHold() {
        if (--w_.holdDepth_ == 0) {
            for (QWidget* control : heldControls()) {
                control->setEnabled(w_.heldState_[control]);
            }
            w_.heldState_.clear();
        }
    }
    CommandHold(const CommandHold&) = delete;
    CommandHold& operator=(const CommandHold&) = delete;

private:
    std::array<QWidget*, 5> heldControls() const {
        return {w_.bCheck, w_.bDemux, w_.bReadXPL, w_.bbEVO, w_.bbXPL};
    }

    TfMain& w_;
};

TfMain::TfMain(Prompts* prompts, Registry* registry, QWidget* parent)
    : QWidget(parent), prompts_(prompts), registry_(registry) {
    if (prompts_ == nullptr) {
        ownPrompts_ = std::make_unique<Prompts>();
        prompts_ = ownPrompts_.get();
    }
    face_ = std::make_unique<WindowFace>(*this);
    createControls();
    showSettings(defaultSettings());
    connectHandlers();
}

TfMain::~TfMain() = default;

namespace {

QString fromView(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A hint shows only its part before "|".
QString shortHint(std::string_view hint) {
    return fromView(hint.substr(0, hint.find('|')));
}

QRect rectOf(const Place& place) {
    return {place.left, place.top, place.width, place.height};
}

// A control of the kind's widget, in its parent.
QWidget* makeWidget(ControlKind kind, QWidget* parent) {
    switch (kind) {
    case ControlKind::Window:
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
    return nullptr;
}

// Where a control shows its caption: a button's, a label's or an edit's text, a group's
// title, or a page's tab.
void showCaption(QWidget& control, const QString& caption) {
    if (auto* button = qobject_cast<QAbstractButton*>(&control)) {
        button->setText(caption);
    } else if (auto* label = qobject_cast<QLabel*>(&control)) {
        label->setText(caption);
    } else if (auto* edit = qobject_cast<QLineEdit*>(&control)) {
        edit->setText(caption);
    } else if (auto* group = qobject_cast<QGroupBox*>(&control)) {
        group->setTitle(caption);
    } else if (auto* pages = qobject_cast<QTabWidget*>(control.parentWidget())) {
        pages->addTab(&control, caption);
    }
}

// What each kind looks like beside its place, hint and caption.
void giveLooks(QWidget& widget, const ControlDesign& design) {
    switch (design.kind) {
    case ControlKind::Edit: {
        auto& edit = static_cast<QLineEdit&>(widget);
        edit.setReadOnly((design.style & StyleReadOnly) != 0);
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
        QFont bold = widget.font();
        bold.setBold(true);
        widget.setFont(bold);
    }
}

// A control that its parent lays out: a page holds it alone, without margins; a splitter
// puts it beside the ones before it.
void layOut(QWidget& widget, QWidget& parent) {
    if (auto* splitter = qobject_cast<QSplitter*>(&parent)) {
        splitter->addWidget(&widget);
        return;
    }
    if (qobject_cast<QTabWidget*>(&parent) != nullptr) {
        return; // a page: its tab holds it
    }
    auto* layout = qobject_cast<QVBoxLayout*>(parent.layout());
    if (layout == nullptr) {
        layout = new QVBoxLayout(&parent);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    layout->addWidget(&widget);
}

} // namespace

QWidget* TfMain::widget(Control control) const {
    return controls_[static_cast<std::size_t>(control)];
}

template <typename Widget> void TfMain::bind(Widget*& member, Control control) {
    member = qobject_cast<Widget*>(widget(control));
    Q_ASSERT(member != nullptr);
}

void TfMain::createControls() {
    setWindowTitle(QStringLiteral("Quorvel ") + QLatin1String(kVersion));
    setWindowIcon(applicationIcon());
    // The layout is designed for Tahoma at 11 pixels; where it is missing, a face of
    // similar width keeps the captions inside their controls.
    QFont::insertSubstitutions(fromView(kFormFont),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                                QStringLiteral("Nimbus Sans"), QStringLiteral("Arial"),
                                QStringLiteral("DejaVu Sans Condensed")});
    QFont formFont(fromView(kFormFont));
    formFont.setPixelSize(kFontPixels);
    setFont(formFont);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
    resize(kDesignedWidth, kDesignedHeight);
    setMinimumSize(kDesignedWidth, kDesignedHeight);
    move(0, 0);

    // Each control once, from the table: parents come before their children.
    for (int n = 0; n < kControlCount; ++n) {
        const ControlDesign design = controlDesign(static_cast<Control>(n));
        QWidget* parent = design.control == Control::fMain ? nullptr : widget(design.parent);
        QWidget* control = makeWidget(design.kind, parent == nullptr ? this : parent);
        controls_[static_cast<std::size_t>(n)] = control;
        control->setObjectName(fromView(design.name));
        if (!design.hint.empty()) {
            control->setToolTip(shortHint(design.hint));
        }
        if (design.control != Control::fMain) {
            showCaption(*control, fromView(design.caption));
        }
        switch (design.place.placing) {
        case Placing::Rect:
            if (design.control != Control::fMain) {
                control->setGeometry(rectOf(design.place));
            }
            break;
        case Placing::Point:
            control->move(design.place.left, design.place.top);
            control->adjustSize();
            break;
        case Placing::Parent:
            layOut(*control, *parent);
            break;
        }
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

    bCheck->setEnabled(false);
    bReadXPL->setEnabled(false);
    for (QCheckBox* checkBox : allBoxes()) {
        checkBox->setEnabled(false);
    }

    for (std::string_view root : kInitialTreeRoots) {
        tvXPL->addTopLevelItem(new QTreeWidgetItem(QStringList(fromView(root))));
    }
    splXPL->setStretchFactor(1, 1);
    // The tree's width is a setting; the text pane takes the rest.
    splXPL->setSizes({0, 240});

    bDemux->setEnabled(false);
    bCancel->setEnabled(false);

    for (std::size_t panel = 0; panel < statusPanels.size(); ++panel) {
        statusPanels[panel] = new QLabel(StatusBar);
        statusPanels[panel]->setObjectName(QStringLiteral("StatusPanel%1").arg(panel));
        StatusBar->addWidget(statusPanels[panel]);
        statusPanels[panel]->setText(fromView(kStatusPanels[panel].text));
        statusPanels[panel]->setFixedWidth(kStatusPanels[panel].width);
    }

    const auto makeDialog = [this](const FileDialogDesign& design) {
        auto dialog = std::make_unique<QFileDialog>(this);
        dialog->setObjectName(fromView(design.name));
        if (!design.title.empty()) {
            dialog->setWindowTitle(fromView(design.title));
        }
        dialog->setNameFilter(fromView(design.filterName) + QStringLiteral(" (") +
                              fromView(design.filterPattern) + QStringLiteral(")"));
        dialog->setDefaultSuffix(fromView(design.defaultSuffix));
        dialog->setFileMode(design.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
        // The name chosen is the one the user sees: the disc layout is read from it.
        dialog->setOption(QFileDialog::DontResolveSymlinks, true);
        dialog->setSizeGripEnabled(true);
        return dialog;
    };
    odEVOfile = makeDialog(fileDialogDesign(FileDialog::EvoFile));
    odXPL = makeDialog(fileDialogDesign(FileDialog::Playlist));

    for (std::size_t n = 1; n < kTabOrder.size(); ++n) {
        QWidget::setTabOrder(widget(kTabOrder[n - 1]), widget(kTabOrder[n]));
    }
}

void TfMain::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeControls();
}

// The window's own controls keep their distances to their anchored edges.
void TfMain::placeControls() {
    for (const ControlDesign& design : kNamedControlDesigns) {
        if (design.anchors != 0) {
            widget(design.control)->setGeometry(rectOf(anchoredPlace(design, width(), height())));
        }
    }
}

void TfMain::connectHandlers() {
    auto on = [this](auto* sender, auto signal, void (TfMain::*handler)()) {
        connect(sender, signal, this,
                [this, handler] { runHandler([this, handler] { (this->*handler)(); }); });
    };
    on(bbEVO, &QToolButton::clicked, &TfMain::bbEVOClick);
    on(bbXPL, &QToolButton::clicked, &TfMain::bbXPLClick);
    on(bCheck, &QPushButton::clicked, &TfMain::bCheckClick);
    on(bDemux, &QPushButton::clicked, &TfMain::bDemuxClick);
    on(bCancel, &QPushButton::clicked, &TfMain::bCancelClick);
    on(bReadXPL, &QPushButton::clicked, &TfMain::bReadXPLClick);
    // The panel's handler runs on every change of a mark, by the user or by code.
    for (QCheckBox* checkBox : allBoxes()) {
        on(checkBox, &QCheckBox::toggled, &TfMain::cbVideoClick);
    }
}

void TfMain::runHandler(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        prompts_->reportError(this, fromBytes(error.what()));
    } catch (...) {
        prompts_->reportError(this, QStringLiteral("Unknown error"));
    }
}

void TfMain::setCommandEnabled(QWidget* control, bool enabled) {
    auto held = heldState_.find(control);
    if (held != heldState_.end()) {
        held->second = enabled;
    } else {
        control->setEnabled(enabled);
    }
}

// ---- output ----

void TfMain::log(const QString& text) {
    mMessage->appendPlainText(text);
}

int TfMain::statusPanelWidth(int panel) const {
    return statusPanels.at(static_cast<std::size_t>(panel))->minimumWidth();
}

void TfMain::slog(const QString& text, int panel) {
    const auto index = static_cast<std::size_t>(panel);
    QLabel* label = statusPanels.at(index);
    const QString shown = QStringLiteral(" ") + text;
    label->setText(shown);
    label->setFixedWidth(QFontMetrics(StatusBar->font()).horizontalAdvance(shown + "a"));
    if (panel == 1) {
        StatusBar->setToolTip(text);
    }
    StatusBar->repaint();
}

// ---- source selection ----

void TfMain::browse(QFileDialog& dialog, const std::string& folder, std::string& chosen,
                    QLineEdit* field) {
    dialog.setDirectory(fromBytes(folder));
    // The name alone: a full path would move the dialog away from its initial folder.
    dialog.selectFile(fromBytes(fileNamePart(chosen, PathSyntax::host())));
    if (prompts_->runFileDialog(dialog) && !dialog.selectedFiles().isEmpty()) {
        chosen = toBytes(QDir::toNativeSeparators(dialog.selectedFiles().first()));
    }
    field->setText(fromBytes(chosen));
}

void TfMain::bbEVOClick() {
    browse(*odEVOfile, state.paths.EvoDir, odEVOfileName_, eEVOfile);
    EVOadj();
}

void TfMain::bbXPLClick() {
    browse(*odXPL, state.paths.XplDir, odXPLFileName_, eXPLfile);
    XPLadj();
}

void TfMain::WMDropFiles(const QStringList& files) {
    if (files.isEmpty() || busy()) {
        return;
    }
    const QString name = QDir::toNativeSeparators(files.first());
    switch (dropTarget(toBytes(name), PathSyntax::host())) {
    case DropTarget::EvoFile:
        eEVOfile->setText(name);
        EVOadj();
        break;
    case DropTarget::Playlist:
        eXPLfile->setText(name);
        XPLadj();
        break;
    case DropTarget::None:
        break;
    }
}

void TfMain::EVOadj() {
    const EvoAdjustment adjustment =
        quorvel::EVOadj(toBytes(eEVOfile->text()), state.paths, PathSyntax::host());
    setCommandEnabled(bCheck, adjustment.checkEnabled);
    odEVOfile->setDirectory(fromBytes(state.paths.EvoDir));
    eXPLfile->setText(fromBytes(adjustment.playlistText));
    if (adjustment.playlistDerived) {
        odXPL->setDirectory(fromBytes(state.paths.XplDir));
        odXPLFileName_ = state.paths.XplFileName;
    }
    setCommandEnabled(bReadXPL, adjustment.readXplEnabled);
}

void TfMain::XPLadj() {
    const XplAdjustment adjustment =
        quorvel::XPLadj(toBytes(eXPLfile->text()), state.paths, PathSyntax::host());
    setCommandEnabled(bReadXPL, adjustment.readXplEnabled);
    if (adjustment.evoDirDerived) {
        odEVOfile->setDirectory(fromBytes(state.paths.EvoDir));
    }
}

void TfMain::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls() && !busy()) {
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
    QCheckBox* const* found = slotOf(id.kind, id.box, cbVideo, cbAudio, cbSub);
    return found ? *found : nullptr;
}

std::vector<QCheckBox*> TfMain::allBoxes() const {
    std::vector<QCheckBox*> boxes(cbVideo.begin(), cbVideo.end());
    boxes.insert(boxes.end(), cbAudio.begin(), cbAudio.end());
    boxes.insert(boxes.end(), cbSub.begin(), cbSub.end());
    return boxes;
}

void TfMain::Resetcbs() {
    auto reset = [](auto& boxes, StreamKind kind) {
        for (QCheckBox* checkBox : boxes) {
            checkBox->setEnabled(false);
            setCaption(*checkBox, resetCaption(kind));
        }
    };
    reset(cbVideo, StreamKind::Video);
    reset(cbAudio, StreamKind::Audio);
    reset(cbSub, StreamKind::Subpicture);
}

void TfMain::cbVideoClick() {
    const std::vector<QCheckBox*> boxes = allBoxes();
    setCommandEnabled(bDemux, std::any_of(boxes.begin(), boxes.end(),
                                          [](const QCheckBox* box) { return box->isChecked(); }));
}

// ---- commands ----

void TfMain::bCheckClick() {
    CommandHold hold(*this);
    setCommandEnabled(bCheck, false);
    Resetcbs();
    PageControl->setCurrentIndex(0);
    scanSource(state, toBytes(eEVOfile->text()), *face_);
    for (const BoxFill& fill : boxesFromCatalogue(state.catalogue)) {
        QCheckBox* checkBox = box(fill.id);
        checkBox->setEnabled(fill.checked);
        checkBox->setChecked(fill.checked);
        if (fill.checked) {
            setCaption(*checkBox, fill.caption);
        }
    }
    log(QStringLiteral("Done."));
    slog(QStringLiteral("Ready"), 0);
    slog(QString(), 1);
    setCommandEnabled(bCheck, true);
}

void TfMain::bDemuxClick() {
    CommandHold hold(*this);
    setCommandEnabled(bDemux, false);
    PageControl->setCurrentIndex(0);
    runDemuxJob(state, toBytes(eEVOfile->text()), *face_, PathSyntax::host(),
                OutputCreation::BeforePass);
    log(QStringLiteral("Done."));
    slog(QStringLiteral("Ready"), 0);
    slog(QString(), 1);
    setCommandEnabled(bDemux, true);
}

void TfMain::bCancelClick() {
    if (state.DemuxActive) {
        if (prompts_->confirm(this, QStringLiteral("Confirm"),
                              QStringLiteral("Are you sure to stop demuxing?"))) {
            state.CancelRequested = true;
        }
    } else {
        state.CancelRequested = true;
    }
}

void TfMain::bReadXPLClick() {
    CommandHold hold(*this);
    Resetcbs();
    setCommandEnabled(bReadXPL, false);
    PageControl->setCurrentIndex(4);
    WindowXplFace face(*this);
    readPlaylist(state, toBytes(eXPLfile->text()), labels, face);
    log(QStringLiteral("Done."));
    slog(QStringLiteral("Ready"), 0);
    slog(QString(), 1);
    setCommandEnabled(bReadXPL, true);
}

// ---- start-up and shut-down ----

void TfMain::FormShow() {
    setAcceptDrops(true);
}

void TfMain::FormActivate() {
    if (activated_) {
        return;
    }
    activated_ = true;
    RegRead();
    Resetcbs();
}

void TfMain::FormClose() {
    RegWrite();
}

void TfMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    runHandler([this] { FormShow(); });
}

void TfMain::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !activated_) {
        runHandler([this] { FormActivate(); });
    }
}

void TfMain::closeEvent(QCloseEvent* event) {
    runHandler([this] { FormClose(); });
    // A pass still running would go on unseen for minutes: it ends after its block, and a
    // Demux job closes what it wrote.
    state.CancelRequested = true;
    event->accept();
}

} // namespace quorvel
