// The texts of the view model: cue titles, track rows and release credits, built from a disc's metadata.

#include "Plivon/ViewModel/PlayerViewModel.h"

#include <cctype>
#include <string>

#include "PlivonKit/ValueTypes/IntegerUtilities.h"

using PlivonKit::Artists;
using PlivonKit::AudioCue;
using PlivonKit::AudioDisc;

namespace Plivon {

namespace {

// Fallback texts used when the disc's metadata lacks an artist, a track title or a release title.
const QString unknownArtist = QStringLiteral("Unknown Artist");
const QString unknownTrack = QStringLiteral("[Unknown Track]");
const QString unknownTitle = QStringLiteral("[Unknown Title]");

QString text(const std::string& utf8) { return QString::fromStdString(utf8); }

/// "ii" for 2, "n/a" outside 1...3999.
std::string lowerCaseRomanNumeral(int64_t value)
{
    // Each character goes through unsigned char before std::tolower, because passing a negative
    // char value is undefined; for example "XIV" becomes "xiv".
    std::string numeral = PlivonKit::romanNumeral(value);
    for (char& character : numeral) {
        character = static_cast<char>(std::tolower(static_cast<unsigned char>(character)));
    }
    return numeral;
}

/// The track number of a zero-based index, without overflow at the top of the range.
QString trackNumberText(int64_t trackIndex)
{
    // A non-negative index is widened to unsigned before adding one, so INT64_MAX gives its
    // successor instead of overflowing; a negative index cannot overflow, so -1 gives "0".
    return trackIndex >= 0 ? QString::number(static_cast<qulonglong>(trackIndex) + 1)
                           : QString::number(trackIndex + 1);
}

QString quoted(const QString& credit) { return QStringLiteral("\u201C") + credit + QStringLiteral("\u201D"); }

} // namespace

QString PlayerViewModel::cueTitleSuffix(const AudioCue& cue)
{
    // Subdivision 0 is checked first, so it gets the pregap suffix even when the cue has a title;
    // any other subdivision without a title gets no suffix.
    if (cue.subdivision == 0) {
        return QStringLiteral(" - (pregap)");
    }
    if (!cue.title) {
        return QString();
    }
    // For example, subdivision 3 with title "Allegro" gives " - chapter iii. : Allegro".
    return QStringLiteral(" - chapter ") + text(lowerCaseRomanNumeral(cue.subdivision)) + QStringLiteral(". : ") +
           text(*cue.title);
}

QString PlayerViewModel::trackTitleText(const AudioCue& cue, const AudioDisc& disc)
{
    QString title = unknownTrack;
    // The track title is used only when the track, its metadata and its title all exist; otherwise
    // unknownTrack stays.
    if (auto track = disc.track(cue.trackIndex); track && track->metadata && track->metadata->title) {
        title = text(*track->metadata->title);
    }
    // For example, trackIndex 0, title "Intro" and subdivision 1 without a title gives "1. Intro".
    return trackNumberText(cue.trackIndex) + QStringLiteral(". ") + title + cueTitleSuffix(cue);
}

QString PlayerViewModel::trackArtistCredit(int64_t trackIndex, const AudioDisc& disc)
{
    // A negative index is rejected before any lookup on the disc.
    if (trackIndex < 0) {
        return unknownArtist;
    }
    if (auto track = disc.track(trackIndex); track && track->metadata) {
        std::string credit = track->metadata->artists.credit(Artists::Role::performer);
        // A track's own non-empty performer credit wins over the release's.
        if (!credit.empty()) {
            return text(credit);
        }
    }
    // An index past the track list gets unknownArtist even when the release names performers.
    if (trackIndex >= static_cast<int64_t>(disc.tracks().size())) {
        return unknownArtist;
    }
    // The release's performers stand in for every track only when no track names performers of its own.
    for (const auto& track : disc.tracks()) {
        // A track without metadata blocks the fallback, just as one with its own performers does.
        if (!track.metadata || !track.metadata->artists.performers.empty()) {
            return unknownArtist;
        }
    }
    if (!disc.releaseMetadata()) {
        return unknownArtist;
    }
    // This can still be empty when the release's performer credit is empty.
    return text(disc.releaseMetadata()->artists.credit(Artists::Role::performer));
}

QString PlayerViewModel::releaseCredit(const AudioDisc& disc, Artists::Role role)
{
    // The result is an empty string when the disc has no release metadata.
    return disc.releaseMetadata() ? text(disc.releaseMetadata()->artists.credit(role)) : QString();
}

std::optional<QString> PlayerViewModel::releaseFeaturingCredit(const AudioDisc& disc)
{
    QString credit = releaseCredit(disc, Artists::Role::featuring);
    // An empty credit is reported as absent, so callers never quote an empty name.
    if (credit.isEmpty()) {
        return std::nullopt;
    }
    return credit;
}

QString PlayerViewModel::performanceCreditsText(const AudioDisc& disc)
{
    // releaseCredit would give an empty string without release metadata, so the fallback is chosen
    // here instead.
    const QString performers = disc.releaseMetadata() ? releaseCredit(disc, Artists::Role::performer) : unknownArtist;
    const QString composers = releaseCredit(disc, Artists::Role::composer);
    const QString conductors = releaseCredit(disc, Artists::Role::conductor);
    const std::optional<QString> featuring = releaseFeaturingCredit(disc);
    const QString featuringPart = featuring ? QStringLiteral(" featuring ") + quoted(*featuring) : QString();

    // Only spaces and tabs count as blank here.
    QString trimmedComposers = composers;
    while (!trimmedComposers.isEmpty() && (trimmedComposers.front() == u' ' || trimmedComposers.front() == u'\t')) {
        trimmedComposers.remove(0, 1);
    }
    while (!trimmedComposers.isEmpty() && (trimmedComposers.back() == u' ' || trimmedComposers.back() == u'\t')) {
        trimmedComposers.chop(1);
    }

    // The comparison with performers uses the untrimmed composers. For example, performers "A",
    // composers "B", featuring "C" and conductors "D" give: Performed by “A” featuring “C” under
    // “D”.
    if (!trimmedComposers.isEmpty() && composers != performers) {
        QString result = QStringLiteral("Performed by ") + quoted(performers) + featuringPart;
        if (!conductors.isEmpty()) {
            result += QStringLiteral(" under ") + quoted(conductors);
        }
        return result;
    }
    // In this form conductors are dropped. Performers "A" with featuring "C" give “A” featuring
    // “C”; without featuring, the text is just A, unquoted.
    return featuringPart.isEmpty() ? performers : quoted(performers) + featuringPart;
}

PlayerViewModel::ReleaseData PlayerViewModel::releaseDataOf(const AudioDisc& disc)
{
    ReleaseData data;
    const auto& release = disc.releaseMetadata();
    data.title = release && release->title ? text(*release->title) : unknownTitle;
    // The second field is true only for the fallback, when the release has no metadata.
    data.performers = release ? FormattedArtistCredit{text(release->artists.credit(Artists::Role::performer)), false}
                              : FormattedArtistCredit{unknownArtist, true};
    data.composers = releaseCredit(disc, Artists::Role::composer);
    data.performanceCredits = performanceCreditsText(disc);
    return data;
}

} // namespace Plivon
