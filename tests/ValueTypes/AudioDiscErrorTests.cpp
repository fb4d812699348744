/*
 * Checks the texts of each AudioDiscError case: description, optional failure reason, recovery
 * suggestion, type name and line number, and that what() returns the description.
 */
#include <gtest/gtest.h>

#include "PlivonKit/ValueTypes/AudioDiscError.h"

using namespace PlivonKit;

TEST(AudioDiscError, TextsOfEveryCase)
{
    struct Row {
        AudioDiscError error;
        std::string description;
        std::optional<std::string> reason;
        std::string typeName;
    };
    const std::vector<Row> rows = {
        {AudioDiscError::audioFileNotFound("Disc 1.wav"), "Couldn't find the audio file.",
         "The audio file 'Disc 1.wav' isn't in the same directory as the cue sheet file.",
         "AudioDiscError.audioFileNotFound"},
        {AudioDiscError::cueSheetFileNotFound("album.cue"), "Couldn't find the cue sheet file.",
         "The file 'album.cue' doesn't exist.", "AudioDiscError.cueSheetFileNotFound"},
        {AudioDiscError::dummy(), "<AudioDiscError Placeholder>", std::nullopt, "AudioDiscError.dummy"},
        {AudioDiscError::directoryDoesntExist(), "Directory doesn't exist", std::nullopt,
         "AudioDiscError.directoryDoesntExist"},
        {AudioDiscError::noAudioFileInDirectory(), "No audio file", "No audio file was found in the chosen folder.",
         "AudioDiscError.noAudioFileInDirectory"},
        {AudioDiscError::innacurateDiscFromMultiplePregapOrPostgap(), "Inaccurate Disc",
         "The cue sheet contains a 'POSTGAP' command or a 'PREGAP' command on a track other than the first one. "
         "This indicates that the disc was not ripped accurately.",
         "AudioDiscError.innacurateDiscFromMultiplePregapOrPostgap"},
        {AudioDiscError::cancelled(), "Cancelled", "Another disc was asked for before this one was built.",
         "AudioDiscError.cancelled"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.typeName);
        EXPECT_EQ(row.error.errorDescription(), row.description);
        EXPECT_EQ(row.error.failureReason(), row.reason);
        // The recovery suggestion here is an empty string and never absent, whereas the cue sheet
        // errors report none at all.
        EXPECT_EQ(row.error.recoverySuggestion(), std::string());
        EXPECT_EQ(row.error.typeName(), row.typeName);
        // These errors never belong to a cue sheet line, so none of them has a line number.
        EXPECT_EQ(row.error.lineNumber(), std::nullopt);
        EXPECT_EQ(std::string(row.error.what()), row.description);
    }
    // The name given to audioFileNotFound is kept as it was passed and returned by fileName.
    EXPECT_EQ(AudioDiscError::audioFileNotFound("a.flac").fileName(), "a.flac");
}
