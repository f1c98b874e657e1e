// The main window: controls in their designed places, and thin handlers over the core.
#include "app/TfMain.h"

#include "app/Pictures.h"
#include "commands/ReadEvo.h"
#include "playlist/TitleStage.h"

#include <algorithm>
#include <optional>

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

QString fromBytes(const std::string& bytes) {
    const QByteArray raw = QByteArray::fromStdString(bytes);
    const QString decoded = QString::fromUtf8(raw);
    if (decoded.toUtf8() == raw) {
        return decoded;
    }
    return QString::fromLatin1(raw);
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
        switch (kind) {
        case StreamKind::Video:
            return toBytes(w_.eVideoExt->text());
        case StreamKind::Audio:
            return toBytes(w_.eAudioExt->text());
        case StreamKind::Subpicture:
            return toBytes(w_.eSubExt->text());
        }
        return {};
    }
    bool createsOutput(BoxId id) const override {
        QCheckBox* checkBox = w_.box(id);
        return checkBox->isChecked() && checkBox->isEnabled();
    }
    std::string caption(BoxId id) const override { return captionBytes(*w_.box(id)); }
    std::unique_ptr<ByteSink> openOutput(const std::string& name) override {
        return w_.outputFactory ? w_.outputFactory(name) : DemuxJobFace::openOutput(name);
    }

private:
    TfMain& w_;
};

// The tree, the log and the stream boxes as the title stage fills them.
class WindowTitleSink final : public TitleStageSink {
public:
    explicit WindowTitleSink(TfMain& window) : w_(window) {}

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

// Puts the tag lines into the file view: at once on a normal end, or when the command ends
// by an error, so the view always holds what was read.
class TagLinesToView {
public:
    TagLinesToView(QPlainTextEdit* view, const std::vector<std::string>& lines)
        : view_(view), lines_(lines) {}
    ~TagLinesToView() {
        if (!filled_) {
            fill();
        }
    }
    TagLinesToView(const TagLinesToView&) = delete;
    TagLinesToView& operator=(const TagLinesToView&) = delete;

    void fill() {
        QStringList shown;
        shown.reserve(static_cast<qsizetype>(lines_.size()));
        for (const std::string& line : lines_) {
            shown << fromBytes(line);
        }
        view_->setPlainText(shown.join('\n'));
        filled_ = true;
    }

private:
    QPlainTextEdit* view_;
    const std::vector<std::string>& lines_;
    bool filled_ = false;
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
    placeControls();
    connectHandlers();
}

TfMain::~TfMain() = default;

void TfMain::createControls() {
    setObjectName("fMain");
    setWindowTitle(QStringLiteral("Quorvel 0.50"));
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

    auto named = [](QWidget* widget, const char* name, const QString& hint = {}) {
        widget->setObjectName(QString::fromLatin1(name));
        if (!hint.isEmpty()) {
            widget->setToolTip(shortHint(hint));
        }
        return widget;
    };
    const QIcon folder = openFolderIcon();

    eEVOfile = new QLineEdit(this);
    named(eEVOfile, "eEVOfile", "Drop here the source EVO file|You cannot write here directly");
    eEVOfile->setReadOnly(true);
    bbEVO = new QToolButton(this);
    named(bbEVO, "bbEVO", "Browse an EVO file");
    bbEVO->setIcon(folder);
    bCheck = new QPushButton(QStringLiteral("Read EVO"), this);
    named(bCheck, "bCheck", "Read the source EVO file to detect streams");
    bCheck->setEnabled(false);

    eXPLfile = new QLineEdit(this);
    named(eXPLfile, "eXPLfile", "Drop here the VPLST000.XPL");
    eXPLfile->setReadOnly(true);
    bbXPL = new QToolButton(this);
    named(bbXPL, "bbXPL", "Browse the HD DVD disc's VPLST000.XPL");
    bbXPL->setIcon(folder);
    bReadXPL = new QPushButton(QStringLiteral("Read XPL"), this);
    named(bReadXPL, "bReadXPL", "Read the XPL file to detect stream infos");
    bReadXPL->setEnabled(false);

    PageControl = new QTabWidget(this);
    named(PageControl, "PageControl");
    tsStatus = named(new QWidget, "tsStatus");
    tsVideo = named(new QWidget, "tsVideo", "Check the desired video stream");
    tsAudio = named(new QWidget, "tsAudio", "Check the desired audio streams");
    tsSubpicture = named(new QWidget, "tsSubpicture", "Check the desired subpicture streams");
    tsXPL = named(new QWidget, "tsXPL");
    tsOption = named(new QWidget, "tsOption");
    PageControl->addTab(tsStatus, QStringLiteral("Status"));
    PageControl->addTab(tsVideo, QStringLiteral("Video"));
    PageControl->addTab(tsAudio, QStringLiteral("Audio"));
    PageControl->addTab(tsSubpicture, QStringLiteral("Subpicture"));
    PageControl->addTab(tsXPL, QStringLiteral("XPL"));
    PageControl->addTab(tsOption, QStringLiteral("Options"));

    mMessage = new QPlainTextEdit(tsStatus);
    named(mMessage, "mMessage");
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

    splXPL = new QSplitter(Qt::Horizontal, tsXPL);
    named(splXPL, "splXPL");
    splXPL->setChildrenCollapsible(false);
    tvXPL = new QTreeWidget;
    named(tvXPL, "tvXPL", "Infos from your XPL file");
    tvXPL->setHeaderHidden(true);
    tvXPL->setIndentation(19);
    tvXPL->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tvXPL->setMinimumWidth(50);
    for (const char* root : {"Video", "Audio", "Subpicture", "Chapter"}) {
        tvXPL->addTopLevelItem(new QTreeWidgetItem(QStringList(QString::fromLatin1(root))));
    }
    mXPL = new QPlainTextEdit;
    named(mXPL, "mXPL", "This is your XPL file (part of it)");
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
    splXPL->setSizes({96, 240});
    auto* xplLayout = new QVBoxLayout(tsXPL);
    xplLayout->setContentsMargins(0, 0, 0, 0);
    xplLayout->addWidget(splXPL);

    gbFile = new QGroupBox(tsOption);
    named(gbFile, "gbFile");
    gbFile->setGeometry(3, 0, 320, 78);
    lVideoExt = new QLabel(QStringLiteral("Extensions (video, audio, subtitle)"), gbFile);
    named(lVideoExt, "lVideoExt");
    lVideoExt->move(13, 19);
    lVideoExt->adjustSize();
    eVideoExt = new QLineEdit(QStringLiteral("mpv"), gbFile);
    named(eVideoExt, "eVideoExt");
    eVideoExt->setGeometry(182, 16, 38, 21);
    eAudioExt = new QLineEdit(QStringLiteral("mpa"), gbFile);
    named(eAudioExt, "eAudioExt");
    eAudioExt->setGeometry(226, 16, 38, 21);
    eAudioExt->setMaxLength(5);
    eSubExt = new QLineEdit(QStringLiteral("sup"), gbFile);
    named(eSubExt, "eSubExt");
    eSubExt->setGeometry(270, 16, 38, 21);
    lWorkdir = new QLabel(QStringLiteral("Output folder"), gbFile);
    named(lWorkdir, "lWorkdir");
    lWorkdir->move(12, 48);
    lWorkdir->adjustSize();
    eWorkdir = new QLineEdit(gbFile);
    named(eWorkdir, "eWorkdir");
    eWorkdir->setGeometry(84, 45, 224, 21);
    cbContinue = new QCheckBox(QStringLiteral("Continue with second  EVO"), tsOption);
    named(cbContinue, "cbContinue", "Demux continues with e.g. FEATURE_2.EVO if it exists");
    cbContinue->setGeometry(3, 84, 149, 17);
    cbContinue->setChecked(true);
    cbFastCheck = new QCheckBox(QStringLiteral("Fast EVO checking"), tsOption);
    named(cbFastCheck, "cbFastCheck", "Read EVO checks only the first ~300 MB of the file");
    cbFastCheck->setGeometry(3, 107, 112, 17);
    cbFastCheck->setChecked(true);
    // The check mark takes more room here than in the design: keep the captions whole.
    for (QCheckBox* option : {cbContinue, cbFastCheck}) {
        option->resize(std::max(option->width(), option->sizeHint().width()), option->height());
    }

    bDemux = new QPushButton(QStringLiteral("Demux"), this);
    named(bDemux, "bDemux", "Demux the source EVO to streams");
    QFont bold = bDemux->font();
    bold.setBold(true);
    bDemux->setFont(bold);
    bDemux->setEnabled(false);

    imLogo = new QLabel(this);
    named(imLogo, "imLogo", "HD DVD logo :-)");
    imLogo->setPixmap(logoPicture());

    bCancel = new QPushButton(QStringLiteral("Cancel"), this);
    named(bCancel, "bCancel", "You can stop the actual process");
    bCancel->setEnabled(false);

    StatusBar = new QStatusBar(this);
    named(StatusBar, "StatusBar", " Select or drop an EVO file to demux");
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

void TfMain::placeControls() {
    anchored_ = {
        {eEVOfile, {8, 8, 249, 21}, AnchorLeft | AnchorTop | AnchorRight},
        {bbEVO, {263, 6, 25, 25}, AnchorTop | AnchorRight},
        {bCheck, {294, 7, 60, 25}, AnchorTop | AnchorRight},
        {eXPLfile, {8, 40, 249, 21}, AnchorLeft | AnchorTop | AnchorRight},
        {bbXPL, {263, 38, 25, 25}, AnchorTop | AnchorRight},
        {bReadXPL, {294, 38, 60, 25}, AnchorTop | AnchorRight},
        {PageControl, {8, 69, 346, 219}, AnchorLeft | AnchorTop | AnchorRight | AnchorBottom},
        {bDemux, {8, 294, 60, 25}, AnchorLeft | AnchorBottom},
        {imLogo, {119, 292, 125, 31}, AnchorBottom},
        {bCancel, {294, 294, 60, 25}, AnchorRight | AnchorBottom},
        {StatusBar,
         {0, kDesignedHeight - 21, kDesignedWidth, 21},
         AnchorLeft | AnchorRight | AnchorBottom},
    };
    for (const Anchored& control : anchored_) {
        control.widget->setGeometry(control.designed);
    }
}

void TfMain::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int dx = width() - kDesignedWidth;
    const int dy = height() - kDesignedHeight;
    for (const Anchored& control : anchored_) {
        QRect r = control.designed;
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

void TfMain::bbEVOClick() {
    odEVOfile->setDirectory(fromBytes(state.paths.EvoDir));
    // The name alone: a full path would move the dialog away from its initial folder.
    odEVOfile->selectFile(fromBytes(fileNamePart(odEVOfileName_, PathSyntax::host())));
    if (prompts_->runFileDialog(*odEVOfile) && !odEVOfile->selectedFiles().isEmpty()) {
        odEVOfileName_ = toBytes(QDir::toNativeSeparators(odEVOfile->selectedFiles().first()));
    }
    eEVOfile->setText(fromBytes(odEVOfileName_));
    EVOadj();
}

void TfMain::bbXPLClick() {
    odXPL->setDirectory(fromBytes(state.paths.XplDir));
    odXPL->selectFile(fromBytes(fileNamePart(odXPLFileName_, PathSyntax::host())));
    if (prompts_->runFileDialog(*odXPL) && !odXPL->selectedFiles().isEmpty()) {
        odXPLFileName_ = toBytes(QDir::toNativeSeparators(odXPL->selectedFiles().first()));
    }
    eXPLfile->setText(fromBytes(odXPLFileName_));
    XPLadj();
}

void TfMain::WMDropFiles(const QStringList& files) {
    if (files.isEmpty() || busy()) {
        return;
    }
    const QString name = QDir::toNativeSeparators(files.first());
    const std::string extension = upperAscii(extensionPart(toBytes(name), PathSyntax::host()));
    if (extension == ".EVO") {
        eEVOfile->setText(name);
        EVOadj();
    } else if (extension == ".XPL") {
        eXPLfile->setText(name);
        XPLadj();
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
    const auto n = static_cast<std::size_t>(id.box);
    switch (id.kind) {
    case StreamKind::Video:
        return n < cbVideo.size() ? cbVideo[n] : nullptr;
    case StreamKind::Audio:
        return n < cbAudio.size() ? cbAudio[n] : nullptr;
    case StreamKind::Subpicture:
        return n < cbSub.size() ? cbSub[n] : nullptr;
    }
    return nullptr;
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
    runDemuxJob(state, toBytes(eEVOfile->text()), *face_, PathSyntax::host());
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
    std::vector<std::string> lines;
    std::string PlaylistTitle;
    state.SourceStream = std::make_unique<SourceFile>(toBytes(eXPLfile->text()));
    std::optional<SourceStreamRelease> release(std::in_place, state);
    log(fromBytes("Open " + state.paths.XplFileName));
    log(fromBytes(xplFileSizeLine(state.SourceStream->size())));
    mXPL->clear();
    mXPL->hide();
    TagLinesToView toView(mXPL, lines);
    readXpl(*state.SourceStream, state.ReadBuffer, lines, labels, PlaylistTitle,
            [this](std::int64_t position, std::int64_t size) {
                slog(fromBytes(xplChunkText(position, size)), 1);
            });
    release.reset(); // the playlist is closed before the title stage
    WindowTitleSink sink(*this);
    titleStage(lines, labels, PlaylistTitle, state.paths.EvoStem, state.catalogue, sink);
    toView.fill();
    mXPL->show();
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
