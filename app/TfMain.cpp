// The main window: controls in their designed places, and thin handlers over the core.
#include "app/TfMain.h"

#include "QuorvelVersion.h"
#include "app/Pictures.h"
#include "commands/ReadEvo.h"
#include "commands/ReadXpl.h"
#include "commands/Settings.h"
#include "platform/DisplayText.h"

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

namespace {

constexpr int kDesignedWidth = 362;
constexpr int kDesignedHeight = 346;

enum Anchor : unsigned { AnchorLeft = 1, AnchorTop = 2, AnchorRight = 4, AnchorBottom = 8 };

// A hint shows only its part before "|".
QString shortHint(const QString& hint) {
    return hint.section('|', 0, 0);
}

} // namespace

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

// Creates a control of the member's type under its designed name.
template <typename Control>
TfMain::ControlDesign design(Control*& control, QWidget* parent, const char* name, QRect place,
                             unsigned anchors, const char* hint = "", const char* caption = "") {
    control = new Control(parent);
    control->setObjectName(QString::fromLatin1(name));
    return {control, place, anchors, QString::fromUtf8(hint), QString::fromUtf8(caption)};
}

// Where a control shows its caption: a button's, a label's or an edit's text, or a
// page's tab.
void showCaption(QWidget& control, const QString& caption) {
    if (auto* button = qobject_cast<QAbstractButton*>(&control)) {
        button->setText(caption);
    } else if (auto* label = qobject_cast<QLabel*>(&control)) {
        label->setText(caption);
    } else if (auto* edit = qobject_cast<QLineEdit*>(&control)) {
        edit->setText(caption);
    } else if (auto* pages = qobject_cast<QTabWidget*>(control.parentWidget())) {
        pages->addTab(&control, caption);
    }
}

} // namespace

void TfMain::createControls() {
    setObjectName("fMain");
    setWindowTitle(QStringLiteral("Quorvel ") + QLatin1String(kVersion));
    setWindowIcon(applicationIcon());
    // The layout is designed for Tahoma at 11 pixels; where it is missing, a face of
    // similar width keeps the captions inside their controls.
    QFont::insertSubstitutions(QStringLiteral("Tahoma"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                                QStringLiteral("Nimbus Sans"), QStringLiteral("Arial"),
                                QStringLiteral("DejaVu Sans Condensed")});
    QFont formFont(QStringLiteral("Tahoma"));
    formFont.setPixelSize(11);
    setFont(formFont);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
    resize(kDesignedWidth, kDesignedHeight);
    setMinimumSize(kDesignedWidth, kDesignedHeight);
    move(0, 0);

    // Each control once: its place in its parent (a point where it takes its own size, none
    // where a layout or its page places it), the window's edges it keeps its distance to,
    // its hint and its caption. The settings' controls get their texts from the settings.
    const unsigned all = AnchorLeft | AnchorTop | AnchorRight | AnchorBottom;
    const QRect laidOut;
    designs_ = {
        design(eEVOfile, this, "eEVOfile", {8, 8, 249, 21}, AnchorLeft | AnchorTop | AnchorRight,
               "Drop here the source EVO file|You cannot write here directly"),
        design(bbEVO, this, "bbEVO", {263, 6, 25, 25}, AnchorTop | AnchorRight,
               "Browse an EVO file"),
        design(bCheck, this, "bCheck", {294, 7, 60, 25}, AnchorTop | AnchorRight,
               "Read the source EVO file to detect streams", "Read EVO"),
        design(eXPLfile, this, "eXPLfile", {8, 40, 249, 21}, AnchorLeft | AnchorTop | AnchorRight,
               "Drop here the VPLST000.XPL"),
        design(bbXPL, this, "bbXPL", {263, 38, 25, 25}, AnchorTop | AnchorRight,
               "Browse the HD DVD disc's VPLST000.XPL"),
        design(bReadXPL, this, "bReadXPL", {294, 38, 60, 25}, AnchorTop | AnchorRight,
               "Read the XPL file to detect stream infos", "Read XPL"),
        design(PageControl, this, "PageControl", {8, 69, 346, 219}, all),
        design(tsStatus, PageControl, "tsStatus", laidOut, 0, "", "Status"),
        design(tsVideo, PageControl, "tsVideo", laidOut, 0, "Check the desired video stream",
               "Video"),
        design(tsAudio, PageControl, "tsAudio", laidOut, 0, "Check the desired audio streams",
               "Audio"),
        design(tsSubpicture, PageControl, "tsSubpicture", laidOut, 0,
               "Check the desired subpicture streams", "Subpicture"),
        design(tsXPL, PageControl, "tsXPL", laidOut, 0, "", "XPL"),
        design(tsOption, PageControl, "tsOption", laidOut, 0, "", "Options"),
        design(mMessage, tsStatus, "mMessage", laidOut, 0),
        design(splXPL, tsXPL, "splXPL", laidOut, 0),
        design(tvXPL, splXPL, "tvXPL", laidOut, 0, "Infos from your XPL file"),
        design(mXPL, splXPL, "mXPL", laidOut, 0, "This is your XPL file (part of it)"),
        design(gbFile, tsOption, "gbFile", {3, 0, 320, 78}, 0),
        design(lVideoExt, gbFile, "lVideoExt", {13, 19, 0, 0}, 0, "",
               "Extensions (video, audio, subtitle)"),
        design(eVideoExt, gbFile, "eVideoExt", {182, 16, 38, 21}, 0),
        design(eAudioExt, gbFile, "eAudioExt", {226, 16, 38, 21}, 0),
        design(eSubExt, gbFile, "eSubExt", {270, 16, 38, 21}, 0),
        design(lWorkdir, gbFile, "lWorkdir", {12, 48, 0, 0}, 0, "", "Output folder"),
        design(eWorkdir, gbFile, "eWorkdir", {84, 45, 224, 21}, 0),
        design(cbContinue, tsOption, "cbContinue", {3, 84, 149, 17}, 0,
               "Demux continues with e.g. FEATURE_2.EVO if it exists", "Continue with second  EVO"),
        design(cbFastCheck, tsOption, "cbFastCheck", {3, 107, 112, 17}, 0,
               "Read EVO checks only the first ~300 MB of the file", "Fast EVO checking"),
        design(bDemux, this, "bDemux", {8, 294, 60, 25}, AnchorLeft | AnchorBottom,
               "Demux the source EVO to streams", "Demux"),
        design(imLogo, this, "imLogo", {119, 292, 125, 31}, AnchorBottom, "HD DVD logo :-)"),
        design(bCancel, this, "bCancel", {294, 294, 60, 25}, AnchorRight | AnchorBottom,
               "You can stop the actual process", "Cancel"),
        design(StatusBar, this, "StatusBar", {0, kDesignedHeight - 21, kDesignedWidth, 21},
               AnchorLeft | AnchorRight | AnchorBottom, " Select or drop an EVO file to demux"),
    };
    for (const ControlDesign& control : designs_) {
        if (!control.hint.isEmpty()) {
            control.widget->setToolTip(shortHint(control.hint));
        }
        showCaption(*control.widget, control.caption);
        if (control.place.isNull() && !control.place.topLeft().isNull()) {
            control.widget->move(control.place.topLeft());
            control.widget->adjustSize();
        } else if (!control.place.isNull()) {
            control.widget->setGeometry(control.place);
        }
    }

    const QIcon folder = openFolderIcon();
    eEVOfile->setReadOnly(true);
    bbEVO->setIcon(folder);
    bCheck->setEnabled(false);
    eXPLfile->setReadOnly(true);
    bbXPL->setIcon(folder);
    bReadXPL->setEnabled(false);

    mMessage->setReadOnly(true);
    mMessage->setLineWrapMode(QPlainTextEdit::NoWrap);
    mMessage->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mMessage->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* statusLayout = new QVBoxLayout(tsStatus);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    statusLayout->addWidget(mMessage);

    // Two columns of eight boxes each; rows at the designed tops.
    constexpr std::array<int, 8> rowTops{9, 31, 53, 75, 98, 120, 142, 165};
    auto makeBoxes = [&](auto& boxes, QWidget* page, const char* prefix, int digits,
                         const QString& designedCaption) {
        for (std::size_t n = 0; n < boxes.size(); ++n) {
            auto* checkBox = new QCheckBox(designedCaption, page);
            const QString number = QString::number(n).rightJustified(digits, '0');
            checkBox->setObjectName(QString::fromLatin1(prefix) + number);
            checkBox->setGeometry(n < 8 ? 9 : 165, rowTops[n % 8], 140, 17);
            checkBox->setEnabled(false);
            boxes[n] = checkBox;
        }
    };
    makeBoxes(cbVideo, tsVideo, "cbVideo", 1, QStringLiteral("Video stream"));
    makeBoxes(cbAudio, tsAudio, "cbAudio", 2, QStringLiteral("Audio stream"));
    makeBoxes(cbSub, tsSubpicture, "cbSub", 2, QStringLiteral("Subpicture"));
    for (std::size_t n = 1; n < cbSub.size(); ++n) {
        cbSub[n]->setToolTip(QStringLiteral("Check the desired subpicture streams"));
    }

    splXPL->setOrientation(Qt::Horizontal);
    splXPL->setChildrenCollapsible(false);
    tvXPL->setHeaderHidden(true);
    tvXPL->setIndentation(19);
    tvXPL->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tvXPL->setMinimumWidth(50);
    for (const char* root : {"Video", "Audio", "Subpicture", "Chapter"}) {
        tvXPL->addTopLevelItem(new QTreeWidgetItem(QStringList(QString::fromLatin1(root))));
    }
    mXPL->setReadOnly(true);
    mXPL->setLineWrapMode(QPlainTextEdit::NoWrap);
    mXPL->setMinimumWidth(50);
    QFont fixed(QStringLiteral("Courier New"));
    fixed.setStyleHint(QFont::Monospace);
    fixed.setPixelSize(11);
    mXPL->setFont(fixed);
    splXPL->addWidget(tvXPL);
    splXPL->addWidget(mXPL);
    splXPL->setStretchFactor(1, 1);
    // The tree's width is a setting; the text pane takes the rest.
    splXPL->setSizes({0, 240});
    auto* xplLayout = new QVBoxLayout(tsXPL);
    xplLayout->setContentsMargins(0, 0, 0, 0);
    xplLayout->addWidget(splXPL);

    eAudioExt->setMaxLength(5);
    // The check mark takes more room here than in the design: keep the captions whole.
    for (QCheckBox* option : {cbContinue, cbFastCheck}) {
        option->resize(std::max(option->width(), option->sizeHint().width()), option->height());
    }

    QFont bold = bDemux->font();
    bold.setBold(true);
    bDemux->setFont(bold);
    bDemux->setEnabled(false);
    imLogo->setPixmap(logoPicture());
    bCancel->setEnabled(false);

    StatusBar->setSizeGripEnabled(false);
    for (std::size_t panel = 0; panel < statusPanels.size(); ++panel) {
        statusPanels[panel] = new QLabel(StatusBar);
        statusPanels[panel]->setObjectName(QStringLiteral("StatusPanel%1").arg(panel));
        StatusBar->addWidget(statusPanels[panel]);
    }
    statusPanels[0]->setText(QStringLiteral(" Ready"));
    statusPanels[0]->setFixedWidth(40);
    statusPanels[1]->setText(QStringLiteral(" Select or drop an EVO file to demux"));
    statusPanels[1]->setFixedWidth(50);

    odEVOfile = std::make_unique<QFileDialog>(this);
    odEVOfile->setObjectName(QStringLiteral("odEVOfile"));
    odEVOfile->setWindowTitle(QStringLiteral("Choose the EVO file to demux"));
    odEVOfile->setNameFilter(QStringLiteral("EVO files (*.EVO)"));
    odEVOfile->setDefaultSuffix(QStringLiteral("EVO"));
    odEVOfile->setFileMode(QFileDialog::ExistingFile);
    odEVOfile->setOption(QFileDialog::DontResolveSymlinks, true);
    odEVOfile->setSizeGripEnabled(true);
    odXPL = std::make_unique<QFileDialog>(this);
    odXPL->setObjectName(QStringLiteral("odXPL"));
    odXPL->setNameFilter(QStringLiteral("XPL (VPLST000.XPL)"));
    odXPL->setDefaultSuffix(QStringLiteral("*.xpl"));
    odXPL->setFileMode(QFileDialog::AnyFile);
    odXPL->setSizeGripEnabled(true);

    QWidget::setTabOrder(eEVOfile, bCheck);
    QWidget::setTabOrder(bCheck, eXPLfile);
    QWidget::setTabOrder(eXPLfile, bDemux);
    QWidget::setTabOrder(bDemux, PageControl);
    QWidget::setTabOrder(PageControl, bReadXPL);
    QWidget::setTabOrder(bReadXPL, bCancel);
    QWidget::setTabOrder(bCancel, bbEVO);
    QWidget::setTabOrder(bbEVO, bbXPL);
}

void TfMain::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeControls();
}

// The window's own controls keep their distances to their anchored edges.
void TfMain::placeControls() {
    const int dx = width() - kDesignedWidth;
    const int dy = height() - kDesignedHeight;
    for (const ControlDesign& control : designs_) {
        if (control.anchors == 0) {
            continue;
        }
        QRect r = control.place;
        const bool left = control.anchors & AnchorLeft;
        const bool right = control.anchors & AnchorRight;
        const bool top = control.anchors & AnchorTop;
        const bool bottom = control.anchors & AnchorBottom;
        if (left && right) {
            r.setWidth(r.width() + dx);
        } else if (right) {
            r.moveLeft(r.left() + dx);
        } else if (!left) {
            // Neither edge: the centre keeps its fraction of the window's width.
            const double centre = (r.left() + r.width() / 2.0) / kDesignedWidth;
            r.moveLeft(static_cast<int>(centre * width() - r.width() / 2.0 + 0.5));
        }
        if (top && bottom) {
            r.setHeight(r.height() + dy);
        } else if (bottom) {
            r.moveTop(r.top() + dy);
        }
        control.widget->setGeometry(r);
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
