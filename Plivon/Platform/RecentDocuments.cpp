#include "Plivon/Platform/RecentDocuments.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QUrl>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <optional>
#include <variant>
#include <vector>

#include "Plivon/Platform/ApplicationIdentity.h"

namespace Plivon {

namespace {

const QString bookmarkNamespace = QStringLiteral("http://www.freedesktop.org/standards/desktop-bookmarks");
const QString mimeNamespace = QStringLiteral("http://www.freedesktop.org/standards/shared-mime-info");
const QString freedesktopOwner = QStringLiteral("http://freedesktop.org");

const PlivonKit::Logger& logger()
{
    static const PlivonKit::Logger instance = appLogger("RecentDocuments");
    return instance;
}

/// A span of the file's text, in UTF-16 units: [begin, end).
struct Span {
    qsizetype begin = 0;
    qsizetype end = 0;
};

/// One top-level <bookmark> element.
struct Entry {
    Span span;
    /// The local file the entry names; empty for other URIs.
    QString localPath;
    bool ours = false;
    /// No application but ours is listed.
    bool oursOnly = false;
    /// When we last used it (our application's time, else the entry's own); invalid when unknown.
    QDateTime ourTime;
    /// Position in the file.
    int order = 0;
};

/// The parsed file: its text and where its parts are.
struct Document {
    QString text;
    Span rootStartTag;
    /// Where "</xbel>" begins; absent when the root element closes itself ("<xbel/>").
    std::optional<qsizetype> rootEndTagBegin;
    /// The prefixes the root binds to the bookmark and MIME namespaces; absent when it binds none.
    std::optional<QString> bookmarkPrefix;
    std::optional<QString> mimePrefix;
    std::vector<Entry> entries;
};

struct ReadFailure {
    bool missing = false;
    QString reason;
};

QString cleanLocalPath(const QString& href)
{
    const QUrl url = QUrl::fromEncoded(href.toUtf8(), QUrl::StrictMode);
    if (!url.isValid() || !url.isLocalFile() || !url.host().isEmpty()) {
        return {};
    }
    return QDir::cleanPath(url.toLocalFile());
}

QDateTime parseTime(const QXmlStreamAttributes& attributes)
{
    const QStringView modified = attributes.value(QLatin1String("modified"));
    if (!modified.isEmpty()) {
        QDateTime time = QDateTime::fromString(modified.toString(), Qt::ISODateWithMs);
        if (time.isValid()) {
            return time.toUTC();
        }
    }
    // Older writers give seconds since the epoch.
    bool ok = false;
    const qlonglong seconds = attributes.value(QLatin1String("timestamp")).toLongLong(&ok);
    if (ok && seconds >= 0 && seconds < 253402300800LL) {
        return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
    }
    return {};
}

/// Where the tag that ends at `end` begins: a tag holds no "<" of its own (attribute values cannot), so it is the
/// last one before `end`.
qsizetype tagBegin(const QString& text, qsizetype end)
{
    return text.lastIndexOf(QLatin1Char('<'), end - 1);
}

/// The file's text; `missing` when there is no file.
std::variant<QString, ReadFailure> readText(const QString& path)
{
    QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) {
        return ReadFailure{true, {}};
    }
    if (!info.isFile()) {
        return ReadFailure{false, QStringLiteral("it is not a regular file")};
    }
    if (info.size() > RecentDocuments::maximumFileSize) {
        return ReadFailure{false, QStringLiteral("it is larger than %1 bytes").arg(RecentDocuments::maximumFileSize)};
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return ReadFailure{false, QStringLiteral("it cannot be read: ") + file.errorString()};
    }
    const QByteArray bytes = file.read(RecentDocuments::maximumFileSize + 1);
    if (file.error() != QFileDevice::NoError || bytes.size() > RecentDocuments::maximumFileSize) {
        return ReadFailure{false, QStringLiteral("it cannot be read: ") + file.errorString()};
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        return ReadFailure{false, QStringLiteral("it is not UTF-8 text")};
    }
    return text;
}

std::variant<Document, ReadFailure> parseDocument(QString text, const QString& applicationName)
{
    Document document;
    document.text = std::move(text);
    QXmlStreamReader reader(document.text);
    int depth = 0;
    bool sawRoot = false;
    qsizetype previousOffset = 0;
    Entry entry;
    bool inEntry = false;
    // Inside the current entry: the path of elements we care about.
    bool inInfo = false;
    bool inMetadata = false;
    bool inApplications = false;
    int applications = 0;
    bool entryHasOurTime = false;

    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        const qsizetype offset = reader.characterOffset();
        switch (token) {
        case QXmlStreamReader::StartDocument: {
            const QString encoding = reader.documentEncoding().toString();
            if (!encoding.isEmpty() && encoding.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) != 0) {
                return ReadFailure{false, QStringLiteral("it declares the encoding ") + encoding};
            }
            break;
        }
        case QXmlStreamReader::StartElement: {
            ++depth;
            if (depth == 1) {
                if (sawRoot || reader.name() != QLatin1String("xbel") || !reader.namespaceUri().isEmpty()) {
                    return ReadFailure{false, QStringLiteral("its root element is not <xbel>")};
                }
                sawRoot = true;
                document.rootStartTag = {tagBegin(document.text, offset), offset};
                for (const auto& declaration : reader.namespaceDeclarations()) {
                    if (declaration.namespaceUri() == bookmarkNamespace && !declaration.prefix().isEmpty()) {
                        document.bookmarkPrefix = declaration.prefix().toString();
                    } else if (declaration.namespaceUri() == mimeNamespace && !declaration.prefix().isEmpty()) {
                        document.mimePrefix = declaration.prefix().toString();
                    }
                }
            } else if (depth == 2 && reader.name() == QLatin1String("bookmark") && reader.namespaceUri().isEmpty()) {
                entry = Entry{};
                inEntry = true;
                entry.span.begin = tagBegin(document.text, offset);
                entry.localPath = cleanLocalPath(reader.attributes().value(QLatin1String("href")).toString());
                entry.ourTime = parseTime(reader.attributes());
                entry.order = static_cast<int>(document.entries.size());
                applications = 0;
                entryHasOurTime = false;
            } else if (depth == 3 && inEntry && reader.name() == QLatin1String("info")
                && reader.namespaceUri().isEmpty()) {
                inInfo = true;
            } else if (depth == 4 && inInfo && reader.name() == QLatin1String("metadata")
                && reader.attributes().value(QLatin1String("owner")) == freedesktopOwner) {
                inMetadata = true;
            } else if (depth == 5 && inMetadata && reader.name() == QLatin1String("applications")
                && reader.namespaceUri() == bookmarkNamespace) {
                inApplications = true;
            } else if (depth == 6 && inApplications && reader.name() == QLatin1String("application")
                && reader.namespaceUri() == bookmarkNamespace) {
                ++applications;
                if (reader.attributes().value(QLatin1String("name")) == applicationName) {
                    entry.ours = true;
                    const QDateTime time = parseTime(reader.attributes());
                    if (time.isValid() && (!entryHasOurTime || time > entry.ourTime)) {
                        entry.ourTime = time;
                        entryHasOurTime = true;
                    }
                }
            }
            break;
        }
        case QXmlStreamReader::EndElement:
            if (depth == 6) {
                // nothing: an application element ends
            } else if (depth == 5) {
                inApplications = false;
            } else if (depth == 4) {
                inMetadata = false;
            } else if (depth == 3) {
                inInfo = false;
            } else if (depth == 2 && inEntry) {
                entry.span.end = offset;
                entry.oursOnly = entry.ours && applications == 1;
                document.entries.push_back(entry);
                inEntry = false;
            } else if (depth == 1) {
                if (offset != previousOffset) {
                    document.rootEndTagBegin = tagBegin(document.text, offset);
                }
            }
            --depth;
            break;
        default:
            break;
        }
        previousOffset = offset;
    }
    if (reader.hasError()) {
        return ReadFailure{false, QStringLiteral("it is not a well-formed bookmark file (line %1: %2)")
                                      .arg(reader.lineNumber())
                                      .arg(reader.errorString())};
    }
    if (!sawRoot) {
        return ReadFailure{false, QStringLiteral("it holds no <xbel> element")};
    }
    return document;
}

std::variant<Document, ReadFailure> readDocument(const QString& path, const QString& applicationName)
{
    auto text = readText(path);
    if (auto* failure = std::get_if<ReadFailure>(&text)) {
        return *failure;
    }
    return parseDocument(std::move(std::get<QString>(text)), applicationName);
}

/// A name in the bookmark or MIME namespace, with the prefix the document binds, or "bookmark"/"mime" declared on
/// the element itself when it binds none.
struct Prefix {
    QString prefix;
    QString namespaceUri;
    bool declare;

    QString name(const QString& localName) const { return prefix + QLatin1Char(':') + localName; }
    void declareOn(QXmlStreamWriter& writer) const
    {
        if (declare) {
            writer.writeAttribute(QStringLiteral("xmlns:") + prefix, namespaceUri);
        }
    }
};

struct Writing {
    QString applicationName;
    QString exec;
    QString time; // now, as written
    Prefix bookmark;
    Prefix mime;
};

QString formatTime(const QDateTime& time)
{
    return time.toUTC().toString(Qt::ISODateWithMs);
}

void writeOurApplication(QXmlStreamWriter& writer, const Writing& writing, qlonglong count)
{
    writer.writeEmptyElement(writing.bookmark.name(QStringLiteral("application")));
    writing.bookmark.declareOn(writer);
    writer.writeAttribute(QStringLiteral("name"), writing.applicationName);
    writer.writeAttribute(QStringLiteral("exec"), writing.exec);
    writer.writeAttribute(QStringLiteral("modified"), writing.time);
    writer.writeAttribute(QStringLiteral("count"), QString::number(count));
}

void writeApplications(QXmlStreamWriter& writer, const Writing& writing, const QString& indent)
{
    writer.writeStartElement(writing.bookmark.name(QStringLiteral("applications")));
    writing.bookmark.declareOn(writer);
    writer.writeCharacters(QLatin1Char('\n') + indent + QStringLiteral("  "));
    Writing inner = writing;
    inner.bookmark.declare = false;
    writeOurApplication(writer, inner, 1);
    writer.writeCharacters(QLatin1Char('\n') + indent);
    writer.writeEndElement();
}

void writeMetadata(QXmlStreamWriter& writer, const Writing& writing, const QString& indent)
{
    writer.writeStartElement(QStringLiteral("metadata"));
    writer.writeAttribute(QStringLiteral("owner"), freedesktopOwner);
    writer.writeCharacters(QLatin1Char('\n') + indent + QStringLiteral("  "));
    writer.writeEmptyElement(writing.mime.name(QStringLiteral("mime-type")));
    writing.mime.declareOn(writer);
    writer.writeAttribute(QStringLiteral("type"), QString::fromLatin1(RecentDocuments::cueSheetMimeType));
    writer.writeCharacters(QLatin1Char('\n') + indent + QStringLiteral("  "));
    writeApplications(writer, writing, indent + QStringLiteral("  "));
    writer.writeCharacters(QLatin1Char('\n') + indent);
    writer.writeEndElement();
}

void writeInfo(QXmlStreamWriter& writer, const Writing& writing, const QString& indent)
{
    writer.writeStartElement(QStringLiteral("info"));
    writer.writeCharacters(QLatin1Char('\n') + indent + QStringLiteral("  "));
    writeMetadata(writer, writing, indent + QStringLiteral("  "));
    writer.writeCharacters(QLatin1Char('\n') + indent);
    writer.writeEndElement();
}

/// A new entry for a file, indented as the desktop's own writer does.
QString newEntry(const QString& href, const Writing& writing)
{
    QString text;
    QXmlStreamWriter writer(&text);
    writer.writeCharacters(QStringLiteral("  "));
    writer.writeStartElement(QStringLiteral("bookmark"));
    writer.writeAttribute(QStringLiteral("href"), href);
    writer.writeAttribute(QStringLiteral("added"), writing.time);
    writer.writeAttribute(QStringLiteral("modified"), writing.time);
    writer.writeAttribute(QStringLiteral("visited"), writing.time);
    writer.writeCharacters(QStringLiteral("\n    "));
    writeInfo(writer, writing, QStringLiteral("    "));
    writer.writeCharacters(QStringLiteral("\n  "));
    writer.writeEndElement();
    writer.writeCharacters(QStringLiteral("\n"));
    return text;
}

enum class EntryChange {
    touch,      ///< our application listed (count up) and the entry's times set to now
    removeOurs, ///< our application taken out
};

void copyStartElement(const QXmlStreamReader& reader, QXmlStreamWriter& writer)
{
    writer.writeStartElement(reader.qualifiedName().toString());
    for (const auto& declaration : reader.namespaceDeclarations()) {
        writer.writeAttribute(declaration.prefix().isEmpty() ? QStringLiteral("xmlns")
                                                             : QStringLiteral("xmlns:") + declaration.prefix().toString(),
            declaration.namespaceUri().toString());
    }
    for (const auto& attribute : reader.attributes()) {
        if (!attribute.isDefault()) {
            writer.writeAttribute(attribute.qualifiedName().toString(), attribute.value().toString());
        }
    }
}

bool isSpace(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });
}

/// The entry rewritten token by token with one change. Its spacing, comments, other metadata and other
/// applications pass through unchanged.
std::optional<QString> rewriteEntry(const Document& document, const Entry& entry, EntryChange change,
    const Writing& writing)
{
    // Parsed inside a copy of the root's start tag, so the prefixes it binds stay bound.
    const QString wrapped = document.text.mid(document.rootStartTag.begin,
                                document.rootStartTag.end - document.rootStartTag.begin)
        + document.text.mid(entry.span.begin, entry.span.end - entry.span.begin) + QStringLiteral("</xbel>");
    QXmlStreamReader reader(wrapped);
    QString text;
    QXmlStreamWriter writer(&text);
    const bool touch = change == EntryChange::touch;
    Writing inner = writing;
    inner.bookmark.declare = false;

    int depth = 0;
    int skipping = 0;
    bool inInfo = false, inMetadata = false, inApplications = false;
    bool sawInfo = false, sawMetadata = false, sawApplications = false, wroteOurs = false;
    // Spacing held back until the next token, so that what we add before an end tag is indented like its siblings.
    QString spacing;
    const auto flushSpacing = [&] {
        if (!spacing.isEmpty()) {
            writer.writeCharacters(spacing);
            spacing.clear();
        }
    };
    // Writes an element as the last child of the one that ends next, on its own line when the children have lines.
    const auto addBeforeEnd = [&](const std::function<void(const QString& indent)>& write) {
        const QString indent = spacing.mid(spacing.lastIndexOf(QLatin1Char('\n')) + 1) + QStringLiteral("  ");
        writer.writeCharacters(spacing.isEmpty() ? QString() : spacing + QStringLiteral("  "));
        write(indent);
        flushSpacing();
    };

    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            if (skipping > 0) {
                ++skipping;
                continue;
            }
            if (depth == 1) {
                continue;
            }
            if (depth == 6 && inApplications && reader.name() == QLatin1String("application")
                && reader.namespaceUri() == bookmarkNamespace
                && reader.attributes().value(QLatin1String("name")) == writing.applicationName) {
                if (touch && !wroteOurs) {
                    flushSpacing();
                    bool ok = false;
                    const qlonglong count = reader.attributes().value(QLatin1String("count")).toLongLong(&ok);
                    writeOurApplication(writer, inner, ok && count > 0 && count < (1LL << 53) ? count + 1 : 1);
                    wroteOurs = true;
                } else {
                    // Gone with its spacing.
                    spacing.clear();
                }
                skipping = 1;
                continue;
            }
            flushSpacing();
            if (depth == 2) {
                writer.writeStartElement(reader.qualifiedName().toString());
                for (const auto& declaration : reader.namespaceDeclarations()) {
                    writer.writeAttribute(QStringLiteral("xmlns:") + declaration.prefix().toString(),
                        declaration.namespaceUri().toString());
                }
                bool wroteAdded = false, wroteModified = false, wroteVisited = false;
                for (const auto& attribute : reader.attributes()) {
                    const QString name = attribute.qualifiedName().toString();
                    QString value = attribute.value().toString();
                    if (touch && (name == QLatin1String("modified") || name == QLatin1String("visited"))) {
                        value = writing.time;
                    }
                    wroteAdded |= name == QLatin1String("added");
                    wroteModified |= name == QLatin1String("modified");
                    wroteVisited |= name == QLatin1String("visited");
                    writer.writeAttribute(name, value);
                }
                if (touch) {
                    if (!wroteAdded) {
                        writer.writeAttribute(QStringLiteral("added"), writing.time);
                    }
                    if (!wroteModified) {
                        writer.writeAttribute(QStringLiteral("modified"), writing.time);
                    }
                    if (!wroteVisited) {
                        writer.writeAttribute(QStringLiteral("visited"), writing.time);
                    }
                }
                continue;
            }
            if (depth == 3 && reader.name() == QLatin1String("info") && reader.namespaceUri().isEmpty()) {
                inInfo = sawInfo = true;
            } else if (depth == 4 && inInfo && reader.name() == QLatin1String("metadata")
                && reader.attributes().value(QLatin1String("owner")) == freedesktopOwner) {
                inMetadata = sawMetadata = true;
            } else if (depth == 5 && inMetadata && reader.name() == QLatin1String("applications")
                && reader.namespaceUri() == bookmarkNamespace) {
                inApplications = sawApplications = true;
            }
            copyStartElement(reader, writer);
        } else if (token == QXmlStreamReader::EndElement) {
            const int level = depth--;
            if (skipping > 0) {
                --skipping;
                continue;
            }
            if (level == 1) {
                continue;
            }
            if (level == 5 && inApplications) {
                inApplications = false;
                if (touch && !wroteOurs) {
                    addBeforeEnd([&](const QString&) { writeOurApplication(writer, inner, 1); });
                    wroteOurs = true;
                }
            } else if (level == 4 && inMetadata) {
                inMetadata = false;
                if (touch && !sawApplications) {
                    addBeforeEnd([&](const QString& indent) { writeApplications(writer, writing, indent); });
                }
            } else if (level == 3 && inInfo) {
                inInfo = false;
                if (touch && !sawMetadata) {
                    addBeforeEnd([&](const QString& indent) { writeMetadata(writer, writing, indent); });
                }
            } else if (level == 2 && touch && !sawInfo) {
                if (spacing.isEmpty()) {
                    spacing = QStringLiteral("\n  ");
                }
                addBeforeEnd([&](const QString& indent) { writeInfo(writer, writing, indent); });
            }
            flushSpacing();
            writer.writeEndElement();
        } else if (skipping > 0 || depth < 2) {
            continue;
        } else if (token == QXmlStreamReader::Characters && !reader.isCDATA() && isSpace(reader.text())) {
            spacing += reader.text().toString();
        } else if (token == QXmlStreamReader::Characters) {
            flushSpacing();
            if (reader.isCDATA()) {
                writer.writeCDATA(reader.text().toString());
            } else {
                writer.writeCharacters(reader.text().toString());
            }
        } else if (token == QXmlStreamReader::Comment) {
            flushSpacing();
            writer.writeComment(reader.text().toString());
        } else if (token == QXmlStreamReader::ProcessingInstruction) {
            flushSpacing();
            writer.writeProcessingInstruction(reader.processingInstructionTarget().toString(),
                reader.processingInstructionData().toString());
        } else if (token == QXmlStreamReader::EntityReference) {
            flushSpacing();
            writer.writeEntityReference(reader.name().toString());
        }
    }
    if (reader.hasError()) {
        return std::nullopt;
    }
    return text;
}

/// A change of the text: `span` replaced by `text`.
struct Edit {
    Span span;
    QString text;
};

/// The span of an element together with the spaces and the line break before it, so that removing it leaves no
/// empty line.
Span withLeadingSpace(const QString& text, Span span)
{
    qsizetype begin = span.begin;
    while (begin > 0 && (text[begin - 1] == QLatin1Char(' ') || text[begin - 1] == QLatin1Char('\t'))) {
        --begin;
    }
    if (begin > 0 && text[begin - 1] == QLatin1Char('\n')) {
        --begin;
    }
    return {begin, span.end};
}

QString applyEdits(QString text, std::vector<Edit> edits)
{
    std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.span.begin > b.span.begin; });
    for (const Edit& edit : edits) {
        text.replace(edit.span.begin, edit.span.end - edit.span.begin, edit.text);
    }
    return text;
}

QString emptyDocument()
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<xbel version=\"1.0\"\n"
                          "      xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\"\n"
                          "      xmlns:mime=\"http://www.freedesktop.org/standards/shared-mime-info\"\n"
                          ">\n"
                          "</xbel>");
}

/// Shell quoting as the desktop's bookmark readers undo it.
QString shellQuoted(const QString& text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

bool needsShellQuoting(const QString& text)
{
    for (const QChar c : text) {
        if (!(c.isLetterOrNumber() || QStringLiteral("/._-+,=@").contains(c))) {
            return true;
        }
    }
    return text.isEmpty();
}

} // namespace

RecentDocuments::RecentDocuments(QString filePath, QString applicationName, QString executablePath,
    std::function<QDateTime()> clock)
    : filePath_(std::move(filePath))
    , applicationName_(std::move(applicationName))
    , executablePath_(std::move(executablePath))
    , clock_(clock ? std::move(clock) : [] { return QDateTime::currentDateTimeUtc(); })
{
}

QString RecentDocuments::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/recently-used.xbel");
}

RecentDocuments RecentDocuments::forThisApplication()
{
    return RecentDocuments(defaultFilePath(), QString::fromLatin1(applicationName),
        QCoreApplication::applicationFilePath());
}

QString RecentDocuments::execLine() const
{
    const QString program = needsShellQuoting(executablePath_) ? shellQuoted(executablePath_) : executablePath_;
    return shellQuoted(program + QStringLiteral(" %f"));
}

namespace {

/// Writes the text over the file atomically; false (logged) when that fails.
bool writeDocument(const QString& path, const QString& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        logger().error(("recently-used.xbel not written: " + file.errorString() + " (" + path + ")").toStdString());
        return false;
    }
    file.write(text.toUtf8());
    if (!file.commit()) {
        logger().error(("recently-used.xbel not written: " + file.errorString() + " (" + path + ")").toStdString());
        return false;
    }
    return true;
}

void logLeftAlone(const QString& path, const QString& reason)
{
    logger().error(("recently-used.xbel left unchanged: " + reason + " (" + path + ")").toStdString());
}

/// Our entries beyond the first `room` (newest first), apart from `keep` (the entry just noted): each loses our
/// application, and one that only we listed goes.
void evictOldest(const Document& document, const Writing& writing, std::optional<int> keep, int room,
    std::vector<Edit>& edits, bool& failed)
{
    std::vector<const Entry*> ours;
    for (const Entry& entry : document.entries) {
        if (entry.ours && (!keep || entry.order != *keep)) {
            ours.push_back(&entry);
        }
    }
    if (static_cast<int>(ours.size()) <= room) {
        return;
    }
    std::stable_sort(ours.begin(), ours.end(), [](const Entry* a, const Entry* b) {
        if (a->ourTime != b->ourTime) {
            return a->ourTime > b->ourTime;
        }
        return a->order > b->order;
    });
    for (auto it = ours.begin() + room; it != ours.end(); ++it) {
        const Entry& entry = **it;
        if (entry.oursOnly) {
            edits.push_back({withLeadingSpace(document.text, entry.span), {}});
        } else if (auto text = rewriteEntry(document, entry, EntryChange::removeOurs, writing)) {
            edits.push_back({entry.span, *text});
        } else {
            failed = true;
        }
    }
}

Writing writingFor(const Document& document, const QString& applicationName, const QString& exec,
    const QDateTime& now)
{
    Writing writing;
    writing.applicationName = applicationName;
    writing.exec = exec;
    writing.time = formatTime(now);
    writing.bookmark = {document.bookmarkPrefix.value_or(QStringLiteral("bookmark")), bookmarkNamespace,
        !document.bookmarkPrefix.has_value()};
    writing.mime = {document.mimePrefix.value_or(QStringLiteral("mime")), mimeNamespace,
        !document.mimePrefix.has_value()};
    return writing;
}

} // namespace

bool RecentDocuments::add(const QString& absolutePath)
{
    const QString path = QDir::cleanPath(absolutePath);
    if (!QDir::isAbsolutePath(path)) {
        logger().error(("recent document not noted: not an absolute path: " + path).toStdString());
        return false;
    }
    auto read = readDocument(filePath_, applicationName_);
    if (auto* failure = std::get_if<ReadFailure>(&read); failure && failure->missing) {
        read = parseDocument(emptyDocument(), applicationName_);
    }
    if (auto* failure = std::get_if<ReadFailure>(&read)) {
        logLeftAlone(filePath_, failure->reason);
        return false;
    }
    const Document& document = std::get<Document>(read);

    const Writing writing = writingFor(document, applicationName_, execLine(), clock_());
    std::vector<Edit> edits;
    const auto existing = std::find_if(document.entries.begin(), document.entries.end(),
        [&](const Entry& entry) { return !entry.localPath.isEmpty() && entry.localPath == path; });
    std::optional<int> kept;
    if (existing != document.entries.end()) {
        auto text = rewriteEntry(document, *existing, EntryChange::touch, writing);
        if (!text) {
            logLeftAlone(filePath_, QStringLiteral("its entry for the file cannot be rewritten"));
            return false;
        }
        edits.push_back({existing->span, *text});
        kept = existing->order;
    } else {
        const QString href = QString::fromLatin1(QUrl::fromLocalFile(path).toEncoded(QUrl::FullyEncoded));
        const QString entry = newEntry(href, writing);
        if (const auto at = document.rootEndTagBegin) {
            const bool onItsOwnLine = *at > 0 && document.text[*at - 1] == QLatin1Char('\n');
            edits.push_back({{*at, *at}, onItsOwnLine ? entry : QLatin1Char('\n') + entry});
        } else {
            // "<xbel …/>": open the root element and close it after the entry.
            const qsizetype slash = document.text.lastIndexOf(QLatin1Char('/'), document.rootStartTag.end - 1);
            edits.push_back({{slash, document.rootStartTag.end}, QStringLiteral(">\n") + entry + QStringLiteral("</xbel>")});
        }
    }
    bool failed = false;
    evictOldest(document, writing, kept, maximumDocuments - 1, edits, failed);
    if (failed) {
        logLeftAlone(filePath_, QStringLiteral("an old entry of ours cannot be rewritten"));
        return false;
    }
    return writeDocument(filePath_, applyEdits(document.text, std::move(edits)));
}

QStringList RecentDocuments::documents() const
{
    auto read = readDocument(filePath_, applicationName_);
    if (auto* failure = std::get_if<ReadFailure>(&read)) {
        if (!failure->missing && !readFailureLogged_) {
            readFailureLogged_ = true;
            logger().error(("recently-used.xbel not read: " + failure->reason + " (" + filePath_ + ")").toStdString());
        }
        return {};
    }
    readFailureLogged_ = false;
    const Document& document = std::get<Document>(read);
    std::vector<const Entry*> ours;
    for (const Entry& entry : document.entries) {
        if (entry.ours && !entry.localPath.isEmpty()) {
            ours.push_back(&entry);
        }
    }
    std::stable_sort(ours.begin(), ours.end(), [](const Entry* a, const Entry* b) {
        if (a->ourTime != b->ourTime) {
            return a->ourTime > b->ourTime;
        }
        return a->order > b->order;
    });
    QStringList paths;
    for (const Entry* entry : ours) {
        if (paths.size() >= maximumDocuments) {
            break;
        }
        if (QFileInfo(entry->localPath).isFile() && !paths.contains(entry->localPath)) {
            paths.append(entry->localPath);
        }
    }
    return paths;
}

bool RecentDocuments::clear()
{
    auto read = readDocument(filePath_, applicationName_);
    if (auto* failure = std::get_if<ReadFailure>(&read)) {
        if (failure->missing) {
            return true;
        }
        logLeftAlone(filePath_, failure->reason);
        return false;
    }
    const Document& document = std::get<Document>(read);
    std::vector<Edit> edits;
    bool failed = false;
    evictOldest(document, writingFor(document, applicationName_, execLine(), clock_()), std::nullopt, 0, edits,
        failed);
    if (failed) {
        logLeftAlone(filePath_, QStringLiteral("an entry of ours cannot be rewritten"));
        return false;
    }
    if (edits.empty()) {
        return true;
    }
    return writeDocument(filePath_, applyEdits(document.text, std::move(edits)));
}

} // namespace Plivon
