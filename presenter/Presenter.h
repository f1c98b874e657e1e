// The window's behaviour without a toolkit: what each handler does to the working state and
// to the controls (enabled states, captions, hints, log and status texts), shown through a
// WindowView.
#pragma once

#include "commands/DemuxJob.h"
#include "commands/StreamPanel.h"
#include "commands/WorkingState.h"
#include "playlist/XplReader.h"
#include "presenter/Settings.h"
#include "presenter/WindowView.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorvel {

class PresenterFace;
class Registry;

class Presenter {
public:
    // Touches the view only from start() on. Without a registry, settings are neither read
    // nor kept.
    Presenter(WindowView& view, Registry* registry);
    ~Presenter();
    Presenter(const Presenter&) = delete;
    Presenter& operator=(const Presenter&) = delete;

    // The working state the commands share, and the playlist's label tables.
    WorkingState state;
    AttrLabels labels;
    // Where the Demux job creates its outputs; tests may hand out sinks of their own.
    std::function<std::unique_ptr<ByteSink>(const std::string&)> outputFactory;
    // The program Make MKV runs, looked for on the PATH whenever a source is chosen.
    std::string mkvmerge = "mkvmerge";

    // The view's controls exist as the control table designs them: gives them their first
    // states and texts, and the settings' controls their creation values.
    void start();

    // Runs a handler so that nothing it raises escapes: the error is shown as the
    // application's default error report. Every user action comes through here.
    void run(const std::function<void()>& handler);

    // Start-up and shut-down.
    void FormShow();
    void FormActivate(); // the first activation only
    void FormClose();    // keeps the settings and ends a running pass

    // Source selection. Dropped files are whole paths in the platform's native form.
    void bbEVOClick();
    void bbXPLClick();
    void WMDropFiles(const std::vector<std::string>& files);
    void EVOadj();
    void XPLadj();
    // Whether a drop would be taken now.
    bool acceptsDrops() const { return !busy(); }

    // Stream panel: every change of a box's mark, by the user, comes here.
    void Resetcbs();
    void cbVideoClick();

    // Commands.
    void bCheckClick();
    void bDemuxClick();
    void bCancelClick();
    void bReadXPLClick();
    // The film: the source EVO's title made into the MKV file by the film job.
    void bbMkvClick();
    void bMakeMkvClick();

    // Settings.
    void RegRead();
    void RegWrite();
    // The controls and variables settings restore, to and from the settings' values;
    // showSettings leaves alone whatever has no value.
    void showSettings(const SettingValues& values);
    SettingValues shownSettings() const;

    // Output: a line in the log; a status panel's text.
    void log(const std::string& line);
    void slog(const std::string& text, int panel);

    // Whether a command holds SourceStream, ReadBuffer and the catalogue.
    bool busy() const { return holdDepth_ > 0; }
    // The enabled state the presenter gave a control.
    bool isEnabled(Control control) const { return enabled_[index(control)]; }
    // The caption a box shows, as the core's bytes.
    const std::string& boxCaption(BoxId id) const;

private:
    friend class PresenterFace;
    friend class PresenterFilmFace;
    friend class PresenterXplFace;
    friend class CommandHold;

    static std::size_t index(Control control) { return static_cast<std::size_t>(control); }

    void setEnabled(Control control, bool enabled);
    // A command's control: while a command holds the others off, the state is kept for its
    // end.
    void setCommandEnabled(Control control, bool enabled);
    void setBoxCaption(BoxId id, const std::string& caption);
    // Sets the mark as the presenter records it and the view shows it; true when it changed.
    bool setBoxMark(BoxId id, bool checked);
    // Opens a browse dialog in `folder` on the file chosen last; the file the user accepts,
    // or else the last one again, goes into `field`.
    void browse(FileDialog dialog, const std::string& folder, std::string& chosen, Control field);
    // The end of a command that ran to its end: "Done.", Ready, the progress panel emptied.
    void commandDone();
    // Make MKV: enabled with a source EVO file and mkvmerge on the PATH; its hint says which
    // is missing.
    void updateMakeMkv();
    // A stream box's hint: the one Read XPL gave it (else its designed one), and the details
    // line of its stream as the last pass read it.
    void showBoxHint(BoxId id);
    void showBoxHints();

    WindowView& view_;
    Registry* registry_;
    std::unique_ptr<PresenterFace> face_;
    std::string odEVOfileName_;
    std::string odXPLFileName_;
    std::string mkvDir_; // the folder of the MKV file chosen last
    bool evoChosen_ = false;
    bool filmRunning_ = false;
    bool activated_ = false;

    std::array<bool, kControlCount> enabled_{};
    // The boxes' marks, as the presenter set them or the user's clicks left them: a pass reads
    // them for each payload stretch.
    std::array<bool, kBoxCount> boxMarks_{};
    std::array<std::string, kBoxCount> boxCaptions_;
    std::array<std::string, kBoxCount> playlistHints_; // empty: none given
    // The state each held command control would have if no command held the others off.
    std::array<bool, kControlCount> heldState_{};
    int holdDepth_ = 0;
};

// The handler of each command control's click, for every view.
inline constexpr std::array<std::pair<Control, void (Presenter::*)()>, 8> kClickHandlers{{
    {Control::bbEVO, &Presenter::bbEVOClick},
    {Control::bbXPL, &Presenter::bbXPLClick},
    {Control::bCheck, &Presenter::bCheckClick},
    {Control::bDemux, &Presenter::bDemuxClick},
    {Control::bCancel, &Presenter::bCancelClick},
    {Control::bReadXPL, &Presenter::bReadXPLClick},
    {Control::bbMkv, &Presenter::bbMkvClick},
    {Control::bMakeMkv, &Presenter::bMakeMkvClick},
}};

} // namespace quorvel
