/*
 * Turns exceptions, and lists of failures, into the title and detail text of an alert, and
 * describes the file dialogs the player asks for. forError tests the exception against the
 * library's error types in a fixed order. Each recognised case gets a sentence of its own, and the
 * rest fall back to the localized description or to what(); the exception_ptr overload rethrows to
 * reach it. forFailures folds many failures into one alert, and toQUrl converts the library's URLs
 * for Qt.
 */
#include "Plivon/Platform/DesktopServices.h"

#include <new>

#include "PlivonKit/AudioFiles/AudioFileError.h"
#include "PlivonKit/Disc/AudioDiscDataError.h"
#include "PlivonKit/Platform/LocalizedError.h"
#include "PlivonKit/ValueTypes/AudioDiscError.h"

namespace Plivon {

namespace {

/// The alert's sentence for a header fault of the audio readers.
QString audioFileErrorSentence(PlivonKit::AudioFileError::Case errorCase)
{
    using Case = PlivonKit::AudioFileError::Case;
    // Every case returns; the line after the switch covers a value outside the enumeration.
    switch (errorCase) {
    case Case::notPCM: return QStringLiteral("The audio file is too short to be a WAVE file.");
    case Case::invalidFile: return QStringLiteral("The audio file can't be read.");
    case Case::invalidPCMFile: return QStringLiteral("The WAVE file's sample data doesn't end on a whole frame.");
    case Case::invalidWAVEFile: return QStringLiteral("The audio file isn't a valid WAVE file.");
    case Case::invalidAIFFFile: return QStringLiteral("The audio file isn't a valid AIFF file.");
    case Case::WAVE_IEEE754floatNotSupported:
        return QStringLiteral("WAVE files of floating-point samples can't be played.");
    case Case::WAVE_UnknownAudioFormat: return QStringLiteral("The WAVE file's audio format can't be played.");
    case Case::AIFCNotSupported: return QStringLiteral("AIFF-C files can't be played.");
    case Case::incorrect: return QStringLiteral("The audio file has no sample data.");
    }
    return QStringLiteral("The audio file can't be read.");
}

} // namespace

AlertText AlertText::forError(const std::exception& error)
{
    // The disc model's catch-all error describes itself with a placeholder; the user is told what it stands for
    // when a disc is opened: cues its audio cannot hold, or a file it cannot play.
    if (const auto* disc = dynamic_cast<const PlivonKit::AudioDiscError*>(&error);
        disc != nullptr && disc->kind() == PlivonKit::AudioDiscError::Case::dummy) {
        return {QStringLiteral("The disc couldn't be opened."),
                QStringLiteral("The cue sheet doesn't match its audio files: a track or index point may start beyond "
                               "the end of the audio (a file may be truncated), the index points may be out of "
                               "order, or a file may be of a type that can't be played.")};
    }
    // The audio readers name their header faults in a few words of Title Case, as does the disc model an inaccurate
    // rip and an unknown error: the alert says them as sentences, the reason (when there is one) below.
    if (const auto* file = dynamic_cast<const PlivonKit::AudioFileError*>(&error)) {
        return {audioFileErrorSentence(file->errorCase()),
                QString::fromStdString(file->failureReason().value_or(std::string()))};
    }
    // Checked after the placeholder case and after AudioFileError, so only the inaccurate-rip kind
    // of AudioDiscError is caught here; other kinds fall through to the checks below.
    if (const auto* disc = dynamic_cast<const PlivonKit::AudioDiscError*>(&error);
        disc != nullptr && disc->kind() == PlivonKit::AudioDiscError::Case::innacurateDiscFromMultiplePregapOrPostgap) {
        return {QStringLiteral("The disc wasn't ripped accurately."),
                QString::fromStdString(disc->failureReason().value_or(std::string()))};
    }
    if (const auto* data = dynamic_cast<const PlivonKit::AudioDiscDataError*>(&error);
        data != nullptr && data->kind() == PlivonKit::AudioDiscDataError::Kind::UnknownError) {
        // Only this kind of AudioDiscDataError is handled here; the detail text is left empty.
        return {QStringLiteral("The disc's audio couldn't be read."), QString()};
    }
    if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) {
        return {QStringLiteral("There isn't enough memory to complete the operation."), QString()};
    }
    // An exception that is not a LocalizedError, and matched none of the cases above, shows its
    // what() as the title with no detail.
    const auto* localized = dynamic_cast<const PlivonKit::LocalizedError*>(&error);
    if (localized == nullptr) {
        return {QString::fromUtf8(error.what()), QString()};
    }
    AlertText text;
    text.messageText = QString::fromStdString(localized->localizedDescription());
    text.informativeText = QString::fromStdString(localized->failureReason().value_or(std::string()));
    const auto suggestion = localized->recoverySuggestion();
    if (suggestion && !suggestion->empty()) {
        // A paragraph of its own below the reason; the first one when there is none.
        if (!text.informativeText.isEmpty()) {
            text.informativeText += QStringLiteral("\n\n");
        }
        text.informativeText += QString::fromStdString(*suggestion);
    }
    return text;
}

AlertText AlertText::forError(const std::exception_ptr& error)
{
    try {
        if (error) {
            // A null pointer skips the rethrow. Like an exception not derived from std::exception,
            // it gets the generic message below.
            std::rethrow_exception(error);
        }
    } catch (const std::exception& exception) {
        return forError(exception);
    } catch (...) {
    }
    return {QStringLiteral("The operation couldn't be completed."), QString()};
}

AlertText AlertText::forFailures(const std::vector<Failure>& failures)
{
    // A single failure keeps its own alert text, without the count or the name prefix.
    if (failures.size() == 1) {
        return failures.front().text;
    }
    AlertText text;
    text.messageText = QStringLiteral("%1 files or folders couldn't be opened.").arg(failures.size());
    QStringList lines;
    // At most listedFailures lines are listed. For example, if listedFailures were 5 and there
    // were 7 failures, five lines would be followed by "2 more couldn't be opened either."
    for (size_t index = 0; index < failures.size() && index < listedFailures; ++index) {
        const Failure& failure = failures[index];
        // The name is prefixed in curly quotes only when it is non-empty and the message does not
        // already contain it, so a message that names its own file is not doubled.
        const bool named = failure.name.isEmpty() || failure.text.messageText.contains(failure.name);
        lines.append(named ? failure.text.messageText
                           : QStringLiteral("\u201C%1\u201D: %2").arg(failure.name, failure.text.messageText));
    }
    if (failures.size() > listedFailures) {
        const size_t more = failures.size() - listedFailures;
        // A single extra failure gets its own wording instead of "1 more".
        lines.append(more == 1 ? QStringLiteral("One more couldn't be opened either.")
                               : QStringLiteral("%1 more couldn't be opened either.").arg(more));
    }
    text.informativeText = lines.join(QLatin1Char('\n'));
    return text;
}

OpenPanelRequest OpenPanelRequest::cueSheet()
{
    OpenPanelRequest request;
    request.title = QStringLiteral("Choose a cue sheet file");
    request.message = QStringLiteral("Select a cue sheet file");
    request.selects = Selects::files;
    // The cue sheet dialog filters by media type, while the folder dialog sets no filter.
    request.mimeTypeFilters = {QStringLiteral("application/x-cue")};
    return request;
}

OpenPanelRequest OpenPanelRequest::audioFolder()
{
    OpenPanelRequest request;
    request.title = QStringLiteral("Choose a folder with audio files");
    request.message = QStringLiteral("Select a folder with audio files");
    request.selects = Selects::folders;
    return request;
}

// Unlike the other two requests, this one sets a button prompt and a start folder; it selects
// folders only.
OpenPanelRequest OpenPanelRequest::grantFolderAccess(const QString& proposedFolder)
{
    OpenPanelRequest request;
    request.title = QStringLiteral("Grant Folder Access");
    request.message = QStringLiteral(
        "Plivon needs access to this folder to read the audio files referenced by the cue sheet.");
    request.prompt = QStringLiteral("Grant Access");
    request.selects = Selects::folders;
    request.startDirectory = proposedFolder;
    return request;
}

QUrl toQUrl(const PlivonKit::Url& url)
{
    // File URLs go through fromLocalFile, so Qt builds the URL from the plain path; other URLs are
    // parsed from their full string.
    if (url.isFileURL()) {
        return QUrl::fromLocalFile(QString::fromStdString(url.path()));
    }
    return QUrl(QString::fromStdString(url.absoluteString()));
}

} // namespace Plivon
