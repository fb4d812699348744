// gallery OUTDIR [--theme RAW]... [--ratio R]... [--part K/N] [PAGE...]
// Renders the registered pages offscreen to OUTDIR/PAGE[-THEME]@Rx.png: every page unless some are named, in every
// built-in theme unless some are given (by display name, or by case name such as "appleII"), at ratios 1 and 2
// unless others are given. --part K/N renders only every Nth page and theme from the Kth (1-based), so that N
// processes can share the work. --list prints the pages.

#include <QApplication>
#include <QDir>
#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "tools/gallery/Gallery.h"

namespace {

// The message and the usage line go to stderr, and main returns the 2.
int usage(const char* message)
{
    std::fprintf(stderr, "gallery: %s\nusage: gallery OUTDIR [--theme RAW]... [--ratio R]... [--part K/N] [PAGE...] | gallery --list\n",
                 message);
    return 2;
}

// The raw value is tried first. Only if it is not a raw value is the text compared with each
// case's case name.
std::optional<Plivon::BuiltInTheme> themeNamed(const std::string& text)
{
    if (auto theme = Plivon::BuiltInTheme::fromRawValue(text)) {
        return theme;
    }
    for (Plivon::BuiltInTheme theme : Plivon::BuiltInTheme::allCases) {
        if (theme.caseName() == text) {
            return theme;
        }
    }
    return std::nullopt;
}

// %g keeps file names short: 1 gives "1" and 1.5 gives "1.5", as in "@1.5x.png".
std::string ratioText(double ratio)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", ratio);
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    // Offscreen, at the ratios asked for and no other.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The overwrite flag 0 keeps a platform the caller has already set. The scale factors are
    // removed so that only the requested ratios decide the pixel size.
    unsetenv("QT_SCALE_FACTOR");
    unsetenv("QT_SCREEN_SCALE_FACTORS");
    QApplication application(argc, argv);

    std::optional<std::string> folder;
    std::vector<Plivon::BuiltInTheme> themes;
    std::vector<double> ratios;
    std::vector<const Gallery::Page*> chosen;
    int part = 1;
    int parts = 1;
    // The first argument that is not an option becomes the folder, and any later ones are page
    // names. --list prints and exits wherever it appears.
    for (int index = 1; index < argc; ++index) {
        const std::string argument = argv[index];
        if (argument == "--list") {
            for (const Gallery::Page& page : Gallery::pages()) {
                std::printf("%-24s %s%s\n", page.name.c_str(), page.description.c_str(), page.themed ? " (per theme)" : "");
            }
            return 0;
        }
        if (argument == "--part") {
            int k = 0;
            int n = 0;
            char rest = 0;
            // The trailing %c makes text after N count as a third conversion, so "2/3x" is
            // rejected. The value is consumed by the ++index inside the condition.
            if (index + 1 >= argc || std::sscanf(argv[++index], "%d/%d%c", &k, &n, &rest) != 2 || n < 1 || k < 1 ||
                k > n) {
                return usage("--part needs K/N with 1 <= K <= N");
            }
            part = k;
            parts = n;
            continue;
        }
        if (argument == "--theme" || argument == "--ratio") {
            if (index + 1 >= argc) {
                return usage((argument + " needs a value").c_str());
            }
            const std::string value = argv[++index];
            if (argument == "--theme") {
                const auto theme = themeNamed(value);
                if (!theme) {
                    return usage(("no built-in theme \"" + value + "\"").c_str());
                }
                themes.push_back(*theme);
            } else {
                char* end = nullptr;
                const double ratio = std::strtod(value.c_str(), &end);
                // The negated range test also rejects NaN, and the end checks reject empty text or
                // trailing characters such as "2x".
                if (end == value.c_str() || *end != '\0' || !(ratio >= 0.5 && ratio <= 8)) {
                    return usage(("a ratio is a number from 0.5 to 8, not \"" + value + "\"").c_str());
                }
                ratios.push_back(ratio);
            }
        } else if (argument.starts_with("--")) {
            return usage(("unknown option " + argument).c_str());
        } else if (!folder) {
            folder = argument;
        } else {
            // The search runs to the end, so if two pages shared a name, the last would be chosen.
            // A page named twice on the command line is rendered twice.
            const Gallery::Page* found = nullptr;
            for (const Gallery::Page& page : Gallery::pages()) {
                if (page.name == argument) {
                    found = &page;
                }
            }
            if (found == nullptr) {
                return usage(("no page \"" + argument + "\" (see --list)").c_str());
            }
            chosen.push_back(found);
        }
    }
    if (!folder) {
        return usage("no output folder");
    }
    if (themes.empty()) {
        // Each list that was not given on the command line falls back to all themes, ratios 1 and
        // 2, or all pages.
        themes.assign(Plivon::BuiltInTheme::allCases.begin(), Plivon::BuiltInTheme::allCases.end());
    }
    if (ratios.empty()) {
        ratios = {1, 2};
    }
    if (chosen.empty()) {
        for (const Gallery::Page& page : Gallery::pages()) {
            chosen.push_back(&page);
        }
    }
    const QDir output(QString::fromStdString(*folder));
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(output.path())) {
        std::fprintf(stderr, "gallery: cannot make the folder %s\n", folder->c_str());
        return 1;
    }

    int written = 0;
    int job = 0;
    for (const Gallery::Page* page : chosen) {
        // An unthemed page is rendered once, in the fallback theme, whatever --theme lists.
        const std::vector<Plivon::BuiltInTheme> pageThemes =
            page->themed ? themes : std::vector<Plivon::BuiltInTheme>{Plivon::BuiltInTheme::fallback};
        for (Plivon::BuiltInTheme theme : pageThemes) {
            // A page in a theme is one job, its ratios together: the parts then come out about even.
            if (job++ % parts != part - 1) {
                continue;
            }
            for (double ratio : ratios) {
                const Gallery::Context context{theme, theme.theme(), ratio};
                const QImage image = page->render(context);
                std::string name = page->name;
                if (page->themed) {
                    name += "-" + std::string(theme.caseName());
                }
                name += "@" + ratioText(ratio) + "x.png";
                const QString path = output.filePath(QString::fromStdString(name));
                // The first image that fails to render or save ends the run with status 1. Files
                // written before it stay in the folder.
                if (image.isNull() || !image.save(path)) {
                    std::fprintf(stderr, "gallery: could not write %s\n", path.toLocal8Bit().constData());
                    return 1;
                }
                ++written;
            }
        }
    }
    std::printf("gallery: %d images in %s\n", written, folder->c_str());
    return 0;
}
