#pragma once
// An object kept for the application's whole run that holds Qt's resources (a font engine, pixmaps, SVG renderers):
// made at its first use and destroyed with the application object, among Qt's post routines, which the
// QGuiApplication's destructor runs first, while the rest of Qt is whole. A static of such a type would instead be
// destroyed by the exit handlers, after parts of Qt are gone, and crash there (a test program or tool that returns
// from main; the player itself never destroys its application object).
//
//     LcdDigitFont& LcdDigitFont::shared()
//     {
//         return applicationScoped([] { return std::make_unique<LcdDigitFont>(QString::fromUtf8(systemDirectory)); });
//     }
//
// Each call site has an object of its own (its `make` is a lambda of a type of its own); one asked for once the
// application object is gone is made anew, for the next one. Thread-safe.

#include <QCoreApplication>

#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

namespace Plivon {

namespace ApplicationScopedDetail {

template <typename Make>
struct Holder {
    using Value = typename std::invoke_result_t<Make>::element_type;
    // Neither has a destructor that the exit handlers would run.
    static inline std::mutex mutex; // protects value
    static inline Value* value = nullptr;

    static void release()
    {
        Value* gone = nullptr;
        {
            std::lock_guard lock(mutex);
            gone = std::exchange(value, nullptr);
        }
        delete gone;
    }
};

} // namespace ApplicationScopedDetail

/// The object `make` (a lambda answering a std::unique_ptr) made at the first call, until the application object is
/// destroyed.
template <typename Make>
auto& applicationScoped(Make make)
{
    using Holder = ApplicationScopedDetail::Holder<Make>;
    std::lock_guard lock(Holder::mutex);
    if (Holder::value == nullptr) {
        Holder::value = make().release();
        qAddPostRoutine(&Holder::release);
    }
    return *Holder::value;
}

} // namespace Plivon
