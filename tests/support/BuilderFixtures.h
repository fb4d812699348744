#pragma once
// What the builder tests share beside the disc's audio file writers (DiscAudioFiles.h): file URLs of paths, and a
// check of which error a build ends with.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "PlivonKit/Platform/Url.h"
#include "PlivonKit/ValueTypes/AudioDiscError.h"
#include "tests/support/DiscAudioFiles.h"
#include "tests/support/TempDir.h"

namespace PlivonTest {

inline PlivonKit::Url fileURL(const std::filesystem::path& path)
{
    return PlivonKit::Url::fileURL(path.string(), false);
}

/// The AudioDiscError a call ends with; absent (and a test failure) when it returns or throws something else.
inline std::optional<PlivonKit::AudioDiscError> audioDiscErrorOf(const std::function<void()>& call,
                                                                const std::string& what)
{
    try {
        call();
        ADD_FAILURE() << what << ": no error";
    } catch (const PlivonKit::AudioDiscError& error) {
        return error;
    } catch (const std::exception& error) {
        ADD_FAILURE() << what << ": " << error.what();
    }
    return std::nullopt;
}

/// Expects a call to end with the dummy AudioDiscError: the input is no disc at all.
inline void expectDummyError(const std::function<void()>& call, const std::string& what)
{
    if (auto error = audioDiscErrorOf(call, what)) {
        EXPECT_EQ(error->kind(), PlivonKit::AudioDiscError::Case::dummy) << what;
    }
}

} // namespace PlivonTest
