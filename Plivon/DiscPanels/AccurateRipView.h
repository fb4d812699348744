#pragma once
// The AccurateRip tab of the disc card's back: a button verifies the rip of the disc against the AccurateRip
// database, a progress bar with the phase replaces the button while the run lasts, and afterwards the panel shows a
// one-line verdict and the result tables (AccurateRipResultTables).
//
// Lifecycle: made with the disc, the theme and the environment of its owner (the main executor, the database
// settings: the public server unless the owner says otherwise). The button starts a run on a thread of its own
// (AccurateRipVerification) that holds the disc; each of its events is posted to the GUI thread tagged with the run
// number and the disc's id, and an event of any other run or disc is dropped. A disc of another id (or none, when
// the disc is ejected) cancels a run still going, drops whatever it already posted, returns the panel to its idle
// state and clears the verdict and tables; the same disc again changes nothing. Destroying the panel cancels the run
// and waits for its thread, so nothing reaches a destroyed panel.
//
// After each successful run, two lines go to standard output: "Best offset: …" (when some offset matched) and
// "Alternative offsets: […]".
//
// Threads: the GUI thread only; the run's thread never touches the panel.

#include <QString>
#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Plivon/Controls/ThemedSegmentedPicker.h"
#include "Plivon/DiscPanels/AccurateRipResultTables.h"
#include "Plivon/DiscPanels/AccurateRipVerification.h"
#include "Plivon/Graphics/Color.h"
#include "Plivon/Themes/Theme.h"
#include "PlivonKit/AccurateRip/DatabaseSettings.h"
#include "PlivonKit/AccurateRip/VerifiedDisc.h"
#include "PlivonKit/AccurateRip/VerifyProgress.h"
#include "PlivonKit/Platform/Uuid.h"

class QScrollArea;

namespace PlivonKit {
class AudioDisc;
class MainExecutor;
} // namespace PlivonKit

namespace Plivon {

class PanelText;
class TabularViewWidget;
class ThemedButton;

class AccurateRipView final : public QWidget {
    Q_OBJECT

public:
    using ARData = AccurateRipResults::ARData;

    /// What the panel needs of its owner.
    struct Environment {
        /// Where the run's events are posted (the GUI thread); absent: a Qt main executor of the panel's own.
        std::shared_ptr<PlivonKit::MainExecutor> mainExecutor;
        /// The public AccurateRip server unless the owner points elsewhere.
        PlivonKit::AccurateRip::DatabaseSettings database;
        /// Checksum threads; 0: one per core.
        size_t threadCount = 0;
    };

    /// The progress bar's value and the text under it for one event.
    struct ProgressDisplay {
        double fraction = 0;
        QString phase;
        bool operator==(const ProgressDisplay&) const = default;
    };

    /// The verdict line of a result.
    struct Verdict {
        QString message;
        Color color;
        bool operator==(const Verdict&) const = default;
    };

    /// `disc` may be null (no disc to verify yet). Made on the GUI thread.
    AccurateRipView(std::shared_ptr<const PlivonKit::AudioDisc> disc, Theme theme, Environment environment,
                    QWidget* parent = nullptr);
    ~AccurateRipView() override;

    const std::shared_ptr<const PlivonKit::AudioDisc>& disc() const { return disc_; }
    /// The loaded disc changed: see the top of this file.
    void setDisc(std::shared_ptr<const PlivonKit::AudioDisc> disc);
    const Theme& theme() const { return theme_; }
    void setTheme(const Theme& theme);
    const Environment& environment() const { return environment_; }
    /// Takes effect at the next run; without a main executor of its own it keeps the one it has.
    void setEnvironment(Environment environment);

    // The panel's state.
    /// A run is going.
    bool isLoading() const { return isLoading_; }
    /// The verdict, or the failure line; empty otherwise.
    const QString& statusMessage() const { return statusMessage_; }
    const Color& statusColor() const { return statusColor_; }
    /// The last result; absent before the first and after a failure or a change of disc.
    const std::optional<PlivonKit::AccurateRip::VerifiedDisc>& verifiedDisc() const { return verifiedDisc_; }
    /// What the alternative-offsets table shows.
    ARData altARData() const { return altARData_; }
    void setAltARData(ARData data);
    double progressFraction() const { return progressFraction_; }
    const QString& progressPhase() const { return progressPhase_; }
    /// The number of the latest run (0 before the first); a change of disc also takes a new number.
    uint64_t runNumber() const { return runNumber_; }

    /// The button's action: "Verify again" first clears the verdict and result; then a run starts. Nothing while a
    /// run is going or without a disc.
    void startVerification();

    /// One progress event onto the bar and its text.
    void applyProgress(const PlivonKit::AccurateRip::VerifyProgress& event);
    /// A result: its verdict, the tables, the two lines on standard output; the run is over.
    void applyVerification(const PlivonKit::AccurateRip::VerifiedDisc& result);
    /// A failed run: "Verification failed: " and the error's description, in red; the run is over.
    void applyFailure(const QString& description);

    /// computingChecksums(i, n): i ÷ n × 0.8 and "Computing checksums (i/n)"; fetchingDatabase: 0.85 and "Fetching
    /// database"; matchingSubmissions: 0.95 and "Matching submissions".
    static ProgressDisplay progressDisplay(const PlivonKit::AccurateRip::VerifyProgress& event);
    static Verdict verdict(const PlivonKit::AccurateRip::VerifiedDisc::Status& status);
    /// "Best offset: O (total confidence: C)" when some offset matched, then "Alternative offsets: [a, b]".
    static std::vector<std::string> diagnosticLines(const PlivonKit::AccurateRip::VerifiedDisc& result);

    // Parts, for tests and the gallery.
    /// "Verify against AccurateRip" or "Verify again"; hidden while a run is going.
    ThemedButton* verifyButton() const { return button_; }
    /// The progress bar with its phase text; shown while a run is going.
    QWidget* progressBlock() const { return progressBlock_; }
    /// The verdict or failure line that is shown (above the Summary table with a result, alone without).
    QWidget* statusLine() const;
    TabularViewWidget* summaryTableWidget() const { return summaryTable_; }
    /// Shown only when some offset other than 0 matched.
    TabularViewWidget* alternativeTableWidget() const { return alternativeTable_; }
    ThemedSegmentedPicker<ARData>* altDataPicker() const { return altPicker_; }
    QScrollArea* resultArea() const { return resultArea_; }

Q_SIGNALS:
    /// Any of the state above changed.
    void stateChanged();

private:
    void receive(uint64_t run, const PlivonKit::Uuid& discID, AccurateRipVerification::Event event);
    void finishRun();
    void resetForNewDisc();
    void refresh();

    std::shared_ptr<const PlivonKit::AudioDisc> disc_;
    Theme theme_;
    Environment environment_;

    bool isLoading_ = false;
    QString statusMessage_;
    Color statusColor_ = Color::Platform::secondaryLabel;
    std::optional<PlivonKit::AccurateRip::VerifiedDisc> verifiedDisc_;
    ARData altARData_ = ARData::confidence;
    double progressFraction_ = 0;
    QString progressPhase_;

    uint64_t runNumber_ = 0;
    std::unique_ptr<AccurateRipVerification> run_;

    // Children (owned by Qt).
    PanelText* title_ = nullptr;
    ThemedButton* button_ = nullptr;
    QWidget* progressBlock_ = nullptr;
    QWidget* progressBar_ = nullptr;
    PanelText* progressText_ = nullptr;
    QScrollArea* resultArea_ = nullptr;
    PanelText* loneStatus_ = nullptr;
    QWidget* resultBlock_ = nullptr;
    PanelText* summaryTitle_ = nullptr;
    PanelText* resultStatus_ = nullptr;
    TabularViewWidget* summaryTable_ = nullptr;
    QWidget* altHeader_ = nullptr;
    PanelText* altTitle_ = nullptr;
    ThemedSegmentedPicker<ARData>* altPicker_ = nullptr;
    QWidget* altScroller_ = nullptr;
    TabularViewWidget* alternativeTable_ = nullptr;
};

} // namespace Plivon
