// The window's handlers over the core commands, and the enabled states, captions, log and
// status texts they leave on the view.
#include "presenter/Presenter.h"

#include "QuorvelVersion.h"
#include "commands/FilmJob.h"
#include "commands/ReadEvo.h"
#include "commands/ReadXpl.h"
#include "commands/SharedBox.h"
#include "platform/Process.h"
#include "platform/Registry.h"
#include "platform/ScopeExit.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <iterator>
#include <utility>

namespace quorvel {

namespace {

// The box's place among the 40: video 0-7, audio 8-23, subpicture 24-39; none for a number
// the panel has no box for.
std::optional<std::size_t> boxIndex(StreamKind kind, int box) {
    // The three kinds have different numbers of boxes, so the range check below depends on the
    // kind.
    const int count = kind == StreamKind::Video   ? kVideoCheckBoxes
                      : kind == StreamKind::Audio ? kAudioCheckBoxes
                                                  : kSubpictureCheckBoxes;
    if (box < 0 || box >= count) {
        return std::nullopt;
    }
    // The box controls follow the named ones in Control, so subtracting kNamedControls turns a
    // control into an array index: audio box 2 gives 8 + 2 = 10.
    return static_cast<std::size_t>(static_cast<int>(boxControl(kind, box)) - kNamedControls);
}

// Undoes the subtraction in boxIndex; the index must lie within the box arrays, since nothing is
// checked here.
Control boxAt(std::size_t index) {
    return static_cast<Control>(kNamedControls + static_cast<int>(index));
}

// The way back from an array index to kind and number: 25 is neither below 8 nor below 8 + 16, so
// it is subpicture box 25 - 8 - 16 = 1.
BoxId boxIdAt(std::size_t index) {
    const int n = static_cast<int>(index);
    if (n < kVideoCheckBoxes) {
        return {StreamKind::Video, n};
    }
    if (n < kVideoCheckBoxes + kAudioCheckBoxes) {
        return {StreamKind::Audio, n - kVideoCheckBoxes};
    }
    return {StreamKind::Subpicture, n - kVideoCheckBoxes - kAudioCheckBoxes};
}

// The commands that would share SourceStream, ReadBuffer or the catalogue with a running
// one, and the browse buttons; the stream boxes stay clickable.
constexpr std::array<Control, 7> kHeldControls{
    Control::bCheck, Control::bDemux, Control::bReadXPL, Control::bMakeMkv,
    Control::bbEVO,  Control::bbXPL,  Control::bbMkv};

// Decides in setCommandEnabled whether a new state must wait for the end of the running command.
bool isHeldControl(Control control) {
    return std::find(kHeldControls.begin(), kHeldControls.end(), control) != kHeldControls.end();
}

// The settings that an edit holds as it is.
constexpr std::array<std::pair<Setting, Control>, 4> kSettingEdits{{
    {Setting::AudioExt, Control::eAudioExt},
    {Setting::VideoExt, Control::eVideoExt},
    {Setting::SubExt, Control::eSubExt},
    {Setting::Workdir, Control::eWorkdir},
}};

// The settings that a check box holds as its mark. showSettings and shownSettings walk the same
// tables, so a value is saved from the place it is restored to.
constexpr std::array<std::pair<Setting, Control>, 5> kSettingMarks{{
    {Setting::Continue, Control::cbContinue},
    {Setting::FastCheck, Control::cbFastCheck},
    {Setting::MkvWav, Control::cbMkvWav},
    {Setting::MkvPgs, Control::cbMkvPgs},
    {Setting::MkvChapters, Control::cbMkvChapters},
}};

// Whether the output table turns subpictures into something mkvmerge reads.
bool filmTakesSubtitles() {
    // Asked with default film options, so the answer depends on the output table and not on what
    // is ticked in the window.
    return chosenFormat(StreamType::Subpicture, filmFormats(FilmOptions{})).mkvmergeReads;
}

// These folders have no control of their own: they live in state.paths, where the browse dialogs
// take their initial folder from.
std::array<std::pair<Setting, std::string SourcePaths::*>, 2> settingFolders() {
    return {{{Setting::EVOdir, &SourcePaths::EvoDir}, {Setting::XPLdir, &SourcePaths::XplDir}}};
}

// The window's layout values among the settings.
constexpr std::array<std::pair<Setting, std::optional<int> WindowLayout::*>, 6> kLayoutSettings{{
    {Setting::WindowState, &WindowLayout::state},
    {Setting::Top, &WindowLayout::top},
    {Setting::Left, &WindowLayout::left},
    {Setting::Width, &WindowLayout::width},
    {Setting::Height, &WindowLayout::height},
    {Setting::TreeWidth, &WindowLayout::treeWidth},
}};

} // namespace

// What the core commands read from and report to the window.
class PresenterFace final : public DemuxJobFace {
public:
    // Runs while the presenter is still being constructed, so it may only bind references; view_
    // is already bound there because Presenter declares it before face_.
    explicit PresenterFace(Presenter& presenter) : p_(presenter), view_(presenter.view_) {}

    void log(const std::string& line) override { p_.log(line); }
    void status(const std::string& text) override { p_.slog(text, 0); }
    // Asked for each payload stretch: the presenter's own record, no call to the view.
    bool isChecked(StreamKind kind, int box) const override {
        // A number without a box counts as unchecked, so a stream the panel cannot show is never
        // reported as ticked.
        const std::optional<std::size_t> index = boxIndex(kind, box);
        return index && p_.boxMarks_[*index];
    }
    bool fastCheckEnabled() const override { return view_.isChecked(Control::cbFastCheck); }
    // Uses setEnabled directly because Cancel is not a held control: it must become clickable
    // while the command is still running.
    void passStarted() override { p_.setEnabled(Control::bCancel, true); }
    void passEnded() override { p_.setEnabled(Control::bCancel, false); }
    void progress(const std::string& line) override {
        p_.slog(line, 1);
        // Lets a waiting click on Cancel reach its handler in the middle of a pass. Other handlers
        // can run here too, which is why the commands sharing the working state are held off.
        view_.processEvents();
    }
    void repaint() override { view_.repaint(); }
    // Two streams meet in one box's output: said in the log, as the command line says it.
    void sharedSlot(StreamKind kind, int slot, StreamCode held, StreamCode code) override {
        p_.log("Warning: " + sharedBoxWarning(kind, slot, held, code));
    }
    void formatChanged(StreamKind kind, int slot, const StreamDetails& first,
                       const StreamDetails& later) override {
        p_.log("Warning: " + formatChangeLine(kind, slot, p_.state.catalogue, first, later));
    }
    bool continueChecked() const override { return view_.isChecked(Control::cbContinue); }
    std::string outputFolder() const override { return view_.text(Control::eWorkdir); }
    std::string extension(StreamKind kind) const override {
        // Indexed by the number of the kind, so the fields must stay in the order video, audio,
        // subpicture.
        constexpr std::array<Control, kStreamKinds.size()> fields{
            Control::eVideoExt, Control::eAudioExt, Control::eSubExt};
        return view_.text(fields[static_cast<std::size_t>(kind)]);
    }
    bool createsOutput(BoxId id) const override {
        // The mark alone is not enough: Resetcbs disables the boxes but leaves their marks, so a
        // ticked box may stand for no stream of the current source.
        return isChecked(id.kind, id.box) && p_.isEnabled(boxControl(id.kind, id.box));
    }
    std::optional<std::string> caption(BoxId id) const override { return p_.boxCaption(id); }
    std::unique_ptr<ByteSink> openOutput(const std::string& name) override {
        // Without a factory the base class creates the output as it would for any other face.
        return p_.outputFactory ? p_.outputFactory(name) : DemuxJobFace::openOutput(name);
    }

private:
    Presenter& p_;
    WindowView& view_;
};

// What Read XPL shows: the reading's progress, the tag view, and the tree, the log and the
// stream boxes as the title stage fills them.
class PresenterXplFace final : public ReadXplFace {
public:
    explicit PresenterXplFace(Presenter& presenter) : p_(presenter), view_(presenter.view_) {}

    void readingStarted() override {
        // Empties and hides the tag view first, so the lines of an earlier playlist are not on
        // show while the new one is read.
        view_.setTagLines({});
        view_.setVisible(Control::mXPL, false);
    }
    void readProgress(const std::string& text) override { p_.slog(text, 1); }
    // The view always holds what was read; it is shown again only after a normal end.
    void tagLinesRead(const std::vector<TagLine>& lines, bool complete) override {
        std::vector<std::string> shown;
        shown.reserve(lines.size());
        for (const TagLine& line : lines) {
            shown.push_back(shownTagLine(line));
        }
        view_.setTagLines(shown);
        if (complete) {
            view_.setVisible(Control::mXPL, true);
        }
    }

    void clearTree() override {
        view_.clearTree();
        // -1 marks a root that has not been added since the tree was cleared; the count restarts
        // because the view's roots are numbered from 0 again.
        roots_.fill(-1);
        rootCount_ = 0;
    }
    void addRoot(TreeRoot root, const std::string& text) override {
        view_.addTreeRoot(text);
        // The view knows a root by its position, not by its TreeRoot value: the second root added
        // gets 1 whichever it is.
        roots_[static_cast<std::size_t>(root)] = rootCount_++;
    }
    void addChild(TreeRoot root, const std::string& text) override {
        const int index = roots_[static_cast<std::size_t>(root)];
        // Children of a root that was not added are dropped, since the view has no node to hang
        // them on.
        if (index >= 0) {
            view_.addTreeChild(index, text);
        }
    }
    void log(const std::string& line) override { p_.log(line); }
    void setBox(StreamKind kind, int box, const std::string& label, bool setHint) override {
        // Must come before everything below: setBoxMark, setBoxCaption and showBoxHint dereference
        // the box's index without checking it.
        if (!boxIndex(kind, box)) {
            return;
        }
        const BoxId id{kind, box};
        p_.setEnabled(boxControl(kind, box), true);
        // A mark that flips is treated like a click, so the state of Demux follows it. As a
        // command is running, that state is kept and takes effect when the hold ends.
        if (p_.setBoxMark(id, true)) {
            p_.cbVideoClick();
        }
        p_.setBoxCaption(id, label);
        if (setHint) {
            // Kept apart from the view's hint text, so that showBoxHint can later join it with the
            // details a pass reads.
            p_.playlistHints_[*boxIndex(kind, box)] = label;
            p_.showBoxHint(id);
        }
    }

private:
    Presenter& p_;
    WindowView& view_;
    std::array<int, kTreeRoots.size()> roots_{-1, -1, -1, -1, -1};
    int rootCount_ = 0;
};

// What the film job tells the window: its lines in the log, its progress in the status bar,
// and pending input (a click on Cancel among it) let run between its steps.
class PresenterFilmFace final : public FilmFace {
public:
    explicit PresenterFilmFace(Presenter& presenter) : p_(presenter), view_(presenter.view_) {}

    void log(const std::string& line) override { p_.log(line); }
    void warning(const std::string& line) override { p_.log("Warning: " + line); }
    void progress(const FilmProgress& progress) override {
        p_.slog(filmProgressText(progress), 1);
        letInputRun();
    }
    // Asked for every block the Demux step reads and at least every 40 ms while mkvmerge runs,
    // silent or not: input runs often enough for the window to answer, too seldom to slow the
    // job.
    bool cancelRequested() override {
        // A steady clock keeps the interval right when the system time is changed during a long
        // job.
        if (std::chrono::steady_clock::now() - lastInput_ >= std::chrono::milliseconds(40)) {
            letInputRun();
        }
        // Read after the input has run, so a click on Cancel handled just above is answered by
        // this same call.
        return p_.state.CancelRequested;
    }

private:
    void letInputRun() {
        view_.processEvents();
        // Taken after the events are handled, so time spent in a handler, such as an open
        // question, does not count towards the next interval.
        lastInput_ = std::chrono::steady_clock::now();
    }

    Presenter& p_;
    WindowView& view_;
    std::chrono::steady_clock::time_point lastInput_ = std::chrono::steady_clock::now();
};

// Holds off, for one command, everything that would share SourceStream, ReadBuffer or the
// catalogue with it. Each held control returns to the state the commands gave it meanwhile.
class CommandHold {
public:
    explicit CommandHold(Presenter& presenter) : p_(presenter) {
        // Only the outermost hold records and disables. A nested one would record the states
        // already switched off, and the controls would then stay disabled at the end.
        if (p_.holdDepth_++ == 0) {
            for (Control control : kHeldControls) {
                p_.heldState_[Presenter::index(control)] = p_.isEnabled(control);
                // Goes past setCommandEnabled on purpose: the depth is already above 0, so that
                // method would overwrite the recorded state with false and leave the control
                // enabled.
                p_.setEnabled(control, false);
            }
        }
    }
    ~CommandHold() {
        // Runs on an exception as well, so a failing command gives the other commands back. The
        // depth drops first; the states applied are the recorded ones, including changes made
        // during the command.
        if (--p_.holdDepth_ == 0) {
            for (Control control : kHeldControls) {
                p_.setEnabled(control, p_.heldState_[Presenter::index(control)]);
            }
        }
    }
    CommandHold(const CommandHold&) = delete;
    CommandHold& operator=(const CommandHold&) = delete;

private:
    Presenter& p_;
};

// The face receives a reference to this object, which is one reason why Presenter is neither
// copied nor assigned.
Presenter::Presenter(WindowView& view, Registry* registry)
    : view_(view), registry_(registry), face_(std::make_unique<PresenterFace>(*this)) {}

Presenter::~Presenter() = default;

void Presenter::start() {
    view_.setText(Control::fMain, std::string("Quorvel ") + kVersion);
    // The record starts with everything enabled without telling the view; the calls below then
    // change record and view together where a control starts disabled.
    enabled_.fill(true);
    for (Control control :
         {Control::bCheck, Control::bReadXPL, Control::bDemux, Control::bCancel}) {
        setEnabled(control, false);
    }
    setEnabled(Control::cbMkvPgs, filmTakesSubtitles());
    // No source is chosen yet, so this leaves Make MKV disabled, but it already sets the hint that
    // tells whether mkvmerge was found.
    updateMakeMkv();
    for (std::size_t n = 0; n < boxCaptions_.size(); ++n) {
        setEnabled(boxAt(n), false);
        // Only recorded, not sent: the view creates its boxes with these designed captions.
        boxCaptions_[n] = std::string(boxDesign(static_cast<int>(n)).caption);
    }
    view_.clearTree();
    for (std::string_view root : kInitialTreeRoots) {
        view_.addTreeRoot(std::string(root));
    }
    // Creation values come first, so that RegRead later replaces only what the registry holds and
    // the rest keeps its default.
    showSettings(defaultSettings());
}

// A handler may give up by throwing. Its CommandHold and ScopeExit objects are destroyed before
// the error is shown, so the controls are already restored behind the message.
void Presenter::run(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        view_.showError(error.what());
    } catch (...) {
        view_.showError("Unknown error");
    }
}

// Record and view must change together, because isEnabled answers from the record and never asks
// the view. Code that calls the view directly would make the two disagree.
void Presenter::setEnabled(Control control, bool enabled) {
    enabled_[index(control)] = enabled;
    view_.setEnabled(control, enabled);
}

void Presenter::setCommandEnabled(Control control, bool enabled) {
    if (busy() && isHeldControl(control)) {
        // The control itself stays disabled for now. When bCheckClick ends with bCheck set to
        // true, for example, the button comes back only once the hold is destroyed.
        heldState_[index(control)] = enabled;
    } else {
        setEnabled(control, enabled);
    }
}

// ---- output ----

void Presenter::log(const std::string& line) {
    view_.appendLog(line);
}

void Presenter::slog(const std::string& text, int panel) {
    // The panel text gets a leading space, the hint below does not; clearing the progress panel
    // with an empty text therefore empties the hint as well.
    view_.setStatusPanel(panel, " " + text);
    if (panel == 1) {
        view_.setHint(Control::StatusBar, text);
    }
}

void Presenter::commandDone() {
    log("Done.");
    slog("Ready", 0);
    slog("", 1);
}

// ---- source selection ----

void Presenter::browse(FileDialog dialog, const std::string& folder, std::string& chosen,
                       Control field) {
    // The name alone: a full path would move the dialog away from its initial folder.
    if (std::optional<std::string> file =
            view_.pickFile(dialog, folder, fileNamePart(chosen, PathSyntax::host()))) {
        chosen = std::move(*file);
    }
    view_.setText(field, chosen);
}

void Presenter::bbEVOClick() {
    browse(FileDialog::EvoFile, state.paths.EvoDir, odEVOfileName_, Control::eEVOfile);
    // Runs after a cancelled dialog too, because browse rewrites the field in either case and the
    // states must match what it now shows.
    EVOadj();
}

void Presenter::bbXPLClick() {
    browse(FileDialog::Playlist, state.paths.XplDir, odXPLFileName_, Control::eXPLfile);
    XPLadj();
}

void Presenter::WMDropFiles(const std::vector<std::string>& files) {
    // A drop can arrive through processEvents during a command, and taking it would change the
    // paths and details that the command is using.
    if (files.empty() || busy()) {
        return;
    }
    // Only the first of several dropped files counts; if its name fits neither kind, the drop
    // changes nothing.
    const std::string& name = files.front();
    switch (dropTarget(name, PathSyntax::host())) {
    case DropTarget::EvoFile:
        view_.setText(Control::eEVOfile, name);
        EVOadj();
        break;
    case DropTarget::Playlist:
        view_.setText(Control::eXPLfile, name);
        XPLadj();
        break;
    case DropTarget::None:
        break;
    }
}

void Presenter::EVOadj() {
    // The details the last pass read belong to the file it read.
    state.details = DetailsTable{};
    showBoxHints();
    // The qualified name is needed: inside the class, plain EVOadj would find this member and not
    // the core function that works on the paths.
    const EvoAdjustment adjustment =
        quorvel::EVOadj(view_.text(Control::eEVOfile), state.paths, PathSyntax::host());
    setCommandEnabled(Control::bCheck, adjustment.checkEnabled);
    // Set before updateMakeMkv, which combines it with the search for mkvmerge.
    evoChosen_ = adjustment.checkEnabled;
    updateMakeMkv();
    view_.setText(Control::eXPLfile, adjustment.playlistText);
    if (adjustment.playlistDerived) {
        // A playlist name derived from the EVO file becomes the last chosen one, so the next
        // browse for a playlist starts from it.
        odXPLFileName_ = state.paths.XplFileName;
    }
    setCommandEnabled(Control::bReadXPL, adjustment.readXplEnabled);
}

void Presenter::XPLadj() {
    const XplAdjustment adjustment =
        quorvel::XPLadj(view_.text(Control::eXPLfile), state.paths, PathSyntax::host());
    setCommandEnabled(Control::bReadXPL, adjustment.readXplEnabled);
}

// ---- stream panel ----

const std::string& Presenter::boxCaption(BoxId id) const {
    // The id must name an existing box, here and in the methods below; ids from streamBoxes and
    // boxIdAt do.
    return boxCaptions_[*boxIndex(id.kind, id.box)];
}

void Presenter::setBoxCaption(BoxId id, const std::string& caption) {
    boxCaptions_[*boxIndex(id.kind, id.box)] = caption;
    view_.setText(boxControl(id.kind, id.box), caption);
}

bool Presenter::setBoxMark(BoxId id, bool checked) {
    bool& mark = boxMarks_[*boxIndex(id.kind, id.box)];
    // Compared with the presenter's record before it is overwritten, so callers learn whether to
    // follow up with cbVideoClick.
    const bool changed = mark != checked;
    mark = checked;
    view_.setChecked(boxControl(id.kind, id.box), checked);
    return changed;
}

void Presenter::showBoxHint(BoxId id) {
    const Control control = boxControl(id.kind, id.box);
    std::string hint = playlistHints_[*boxIndex(id.kind, id.box)];
    const std::optional<StreamDetails> details = state.details.of(id.kind, id.box);
    const std::string line = details ? detailsLine(*details) : std::string();
    if (hint.empty() && line.empty()) {
        // With nothing known about the stream, the box falls back to its designed hint, and to
        // that of its parent control if it has none of its own.
        const ControlDesign design = controlDesign(control);
        hint = !design.hint.empty() ? design.hint : controlDesign(design.parent).hint;
    } else if (!line.empty()) {
        // A playlist hint and a details line are joined by two spaces; a details line alone stands
        // without them.
        hint += hint.empty() ? line : "  " + line;
    }
    view_.setHint(control, hint);
}

void Presenter::showBoxHints() {
    for (const BoxId& id : streamBoxes()) {
        showBoxHint(id);
    }
}

// Marks are left as they are. Whoever fills the boxes next sets them, and until then the disabled
// state keeps a marked box from creating output.
void Presenter::Resetcbs() {
    for (std::size_t n = 0; n < boxCaptions_.size(); ++n) {
        const BoxId id = boxIdAt(n);
        setEnabled(boxAt(n), false);
        setBoxCaption(id, resetCaption(id.kind));
    }
}

void Presenter::cbVideoClick() {
    // Rereads all the boxes because the click does not say which one changed; afterwards the
    // record that a running pass reads agrees with the view.
    for (std::size_t n = 0; n < boxMarks_.size(); ++n) {
        boxMarks_[n] = view_.isChecked(boxAt(n));
    }
    setCommandEnabled(Control::bDemux, std::any_of(boxMarks_.begin(), boxMarks_.end(),
                                                   [](bool mark) { return mark; }));
}

// ---- commands ----

void Presenter::bCheckClick() {
    // Declared first, so it is destroyed last and every state set below is decided before the
    // controls come back.
    CommandHold hold(*this);
    setCommandEnabled(Control::bCheck, false);
    // Clears the panel before the scan, so captions of the previous source do not stay up while
    // the new one is read.
    Resetcbs();
    view_.showPage(Control::tsStatus);
    scanSource(state, view_.text(Control::eEVOfile), *face_);
    bool marksChanged = false;
    for (const BoxFill& fill : boxesFromCatalogue(state.catalogue)) {
        setEnabled(boxControl(fill.id.kind, fill.id.box), fill.checked);
        // setBoxMark stands on the left of the || so that it runs for every box; the other way
        // round, the first change would keep all later boxes from being set.
        marksChanged = setBoxMark(fill.id, fill.checked) || marksChanged;
        // A box without a stream keeps the caption that Resetcbs gave it.
        if (fill.checked) {
            setBoxCaption(fill.id, fill.caption);
        }
    }
    showBoxHints();
    // A mark changed by the command counts as a click on it.
    if (marksChanged) {
        cbVideoClick();
    }
    commandDone();
    setCommandEnabled(Control::bCheck, true);
}

void Presenter::bDemuxClick() {
    CommandHold hold(*this);
    setCommandEnabled(Control::bDemux, false);
    view_.showPage(Control::tsStatus);
    const DemuxResult result = runDemuxJob(state, view_.text(Control::eEVOfile), *face_,
                                           PathSyntax::host(), OutputCreation::BeforePass);
    // Each written stream as the first part that held it showed it.
    for (const DemuxOutput& output : result.outputs) {
        // find gives a pointer into the details table, or null. An output without details leaves
        // the entry as it was.
        if (std::optional<StreamDetails>* entry =
                state.details.find(output.box.kind, output.box.box);
            entry != nullptr && output.details) {
            *entry = output.details;
        }
    }
    showBoxHints();
    commandDone();
    setCommandEnabled(Control::bDemux, true);
}

void Presenter::bCancelClick() {
    // The click is handled from within the job's own call to processEvents, so the job waits while
    // the question is open. A yes only sets the flag, which the job acts on when it next looks at
    // it.
    if (state.DemuxActive || filmRunning_) {
        if (view_.ask("Confirm", "Are you sure to stop demuxing?")) {
            state.CancelRequested = true;
        }
    } else {
        // A pass that only reads has no output to lose, so it is stopped without a question.
        state.CancelRequested = true;
    }
}

void Presenter::bReadXPLClick() {
    CommandHold hold(*this);
    // Only the boxes that the playlist names are enabled again, through setBox.
    Resetcbs();
    setCommandEnabled(Control::bReadXPL, false);
    view_.showPage(Control::tsXPL);
    // Made anew for each reading, so its root positions start out as not added.
    PresenterXplFace face(*this);
    readPlaylist(state, view_.text(Control::eXPLfile), labels, face);
    commandDone();
    setCommandEnabled(Control::bReadXPL, true);
}

void Presenter::updateMakeMkv() {
    // Searched again at each call, so a change on the PATH is noticed the next time a source is
    // chosen or a film job ends.
    const bool found = programOnPath(mkvmerge);
    setCommandEnabled(Control::bMakeMkv, evoChosen_ && found);
    view_.setHint(Control::bMakeMkv,
                  found ? std::string(shortHint(controlDesign(Control::bMakeMkv).hint))
                        : mkvmergeMissingText(mkvmerge));
}

void Presenter::bbMkvClick() {
    const PathSyntax syntax = PathSyntax::host();
    const std::string typed = view_.text(Control::eMkvFile);
    std::string folder = folderPart(typed, syntax);
    // The start folder is the one in the typed path, else that of the last chosen MKV file, else
    // the work folder.
    if (folder.empty()) {
        folder = !mkvDir_.empty() ? mkvDir_ : view_.text(Control::eWorkdir);
    }
    if (std::optional<std::string> file =
            view_.pickFile(FileDialog::MkvFile, folder, fileNamePart(typed, syntax))) {
        // Unlike browse, a cancelled dialog leaves the typed name untouched.
        view_.setText(Control::eMkvFile, *file);
        mkvDir_ = folderPart(*file, syntax);
    }
}

void Presenter::bMakeMkvClick() {
    CommandHold hold(*this);
    setCommandEnabled(Control::bMakeMkv, false);
    view_.showPage(Control::tsStatus);
    slog("Make MKV", 0);
    FilmOptions options;
    options.source = view_.text(Control::eEVOfile);
    options.output = view_.text(Control::eMkvFile);
    options.outputFolder = view_.text(Control::eWorkdir);
    options.mkvmerge = mkvmerge;
    options.lpcmAsWav = view_.isChecked(Control::cbMkvWav);
    // The mark counts only while the box is enabled: stored settings can tick it even where start
    // has disabled it.
    options.subtitlesAsPgs = isEnabled(Control::cbMkvPgs) && view_.isChecked(Control::cbMkvPgs);
    options.chapters = view_.isChecked(Control::cbMkvChapters);
    // The film takes what Demux takes, the ticked boxes that are enabled; before Read EVO or
    // Read XPL has shown any stream, every stream the title has.
    const std::vector<BoxId>& boxes = streamBoxes();
    if (std::any_of(boxes.begin(), boxes.end(), [this](const BoxId& box) {
            return isEnabled(boxControl(box.kind, box.box));
        })) {
        // Set before the copy, so that enabled boxes with no tick among them hand over an empty
        // list. An absent list would mean every stream.
        options.streams.emplace();
        std::copy_if(boxes.begin(), boxes.end(), std::back_inserter(*options.streams),
                     [this](const BoxId& box) { return face_->createsOutput(box); });
    }
    // However the job ends, Cancel goes and Make MKV comes back for another try.
    const ScopeExit end([this] {
        filmRunning_ = false;
        setEnabled(Control::bCancel, false);
        // This runs before the hold is destroyed, so the state goes into the record of held states
        // and the hold then applies it.
        updateMakeMkv();
    });
    // An earlier Cancel may have left the flag set, and the job would then stop at its first
    // question.
    state.CancelRequested = false;
    // Makes bCancelClick ask before it stops the job.
    filmRunning_ = true;
    setEnabled(Control::bCancel, true);
    PresenterFilmFace face(*this);
    if (runFilmJob(options, face).cancelled) {
        log("Make MKV stopped: neither the film nor its pieces are left.");
    }
    commandDone();
}

// ---- start-up and shut-down ----

void Presenter::FormShow() {
    view_.acceptDrops(true);
}

void Presenter::FormActivate() {
    if (activated_) {
        return;
    }
    // Set before the settings are read, so a failing read is reported once and not again at each
    // activation.
    activated_ = true;
    RegRead();
    Resetcbs();
}

void Presenter::FormClose() {
    // A pass still running would go on unseen for minutes: it ends after its block, and a
    // Demux job closes what it wrote. So it does when the settings cannot be kept.
    const ScopeExit endPass([this] { state.CancelRequested = true; });
    RegWrite();
}

// ---- settings ----

void Presenter::showSettings(const SettingValues& values) {
    WindowLayout layout;
    for (const auto& [setting, field] : kLayoutSettings) {
        // A setting without a value leaves its field empty, and the view receives the whole layout
        // in one call.
        layout.*field = values.number(setting);
    }
    view_.restoreLayout(layout);
    for (const auto& [setting, control] : kSettingEdits) {
        if (const std::optional<std::string> text = values.text(setting)) {
            view_.setText(control, *text);
        }
    }
    for (const auto& [setting, folder] : settingFolders()) {
        if (const std::optional<std::string> text = values.text(setting)) {
            state.paths.*folder = *text;
        }
    }
    if (const std::optional<std::string> text = values.text(Setting::MKVdir)) {
        mkvDir_ = *text;
    }
    for (const auto& [setting, control] : kSettingMarks) {
        if (const std::optional<bool> mark = values.mark(setting)) {
            view_.setChecked(control, *mark);
        }
    }
}

SettingValues Presenter::shownSettings() const {
    SettingValues values;
    const WindowLayout layout = view_.layout();
    for (const auto& [setting, field] : kLayoutSettings) {
        if (const std::optional<int> number = layout.*field) {
            // Braces allow no narrowing and select the 32-bit integer among the value types, which
            // is what a number setting must hold.
            values.set(setting, std::int32_t{*number});
        }
    }
    for (const auto& [setting, control] : kSettingEdits) {
        values.set(setting, view_.text(control));
    }
    for (const auto& [setting, folder] : settingFolders()) {
        values.set(setting, state.paths.*folder);
    }
    values.set(Setting::MKVdir, mkvDir_);
    for (const auto& [setting, control] : kSettingMarks) {
        values.set(setting, view_.isChecked(control));
    }
    return values;
}

void Presenter::RegRead() {
    if (registry_ == nullptr) {
        return;
    }
    const LoadedSettings loaded = loadSettings(*registry_);
    // What was read before a failing value stays applied.
    showSettings(loaded.values);
    if (loaded.error) {
        std::rethrow_exception(loaded.error);
    }
}

void Presenter::RegWrite() {
    if (registry_ != nullptr) {
        saveSettings(*registry_, shownSettings(), nowInDays());
    }
}

} // namespace quorvel
