// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "storage/keychain.h"

#include "base/privatepath.h"
#include "base/storeevents.h"
#include "base/whenfinished.h"
#include "storage/keyfile.h"
#include "storage/legacycredentialstore.h"
#include "storage/posixfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QPromise>
#include <QStandardPaths>
#include <QStringDecoder>

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Where writeAll's temporaries start; a kill mid-write leaves one behind, every key in it.
constexpr char temporaryPrefix[] = ".keys.json.";

QString folderPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Velmorra");
}

// Bigger than any key file the app writes by far; a bigger one is kept aside like a damaged one.
constexpr qint64 maxFileBytes = qint64(1024) * 1024;

QString systemError(int error)
{
    return qt_error_string(error);
}

KeyFile readAll()
{
    KeyFile result;
    const QByteArray path = QFile::encodeName(Keychain::filePath());
    // Without O_NONBLOCK a FIFO in its place would hold start-up until someone writes to it.
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // Absent (or without a folder to be in) reads as empty; present but unreadable is kept
        // aside like a damaged one.
        result.damaged = errno != ENOENT && errno != ENOTDIR;
        return result;
    }
    struct stat st = {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > maxFileBytes) {
        ::close(fd);
        result.damaged = true;
        return result;
    }
    QByteArray bytes;
    QFile file;
    if (file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        bytes = file.read(maxFileBytes + 1);
    else
        ::close(fd);
    if (bytes.size() > maxFileBytes) {
        result.damaged = true;
        return result;
    }
    return KeyFile::parse(bytes);
}

// Moves the file to keys.json.damaged (or .damaged-2, -3, ...), never over an earlier copy.
// Returns 0, or the errno of the failure.
int setAside(const QString &path)
{
    const QByteArray from = QFile::encodeName(path);
    for (int n = 1; n < 1000; ++n) {
        QString name = path + QStringLiteral(".damaged");
        if (n > 1)
            name += QLatin1Char('-') + QString::number(n);
        const QByteArray to = QFile::encodeName(name);
        const int error = renameWithoutReplacing(from, to);
        if (error == 0) {
            // It may hold keys: owner only, and a folder stays one its owner can open.
            struct stat st = {};
            if (::lstat(to.constData(), &st) == 0 && !S_ISLNK(st.st_mode))
                ::chmod(to.constData(), S_ISDIR(st.st_mode) ? 0700 : 0600);
            return 0;
        }
        if (error != EEXIST)
            return error;
    }
    return EEXIST;
}

// Empty when written; else why not.
QString writeAll(const QMap<QString, QString> &keys)
{
    const QByteArray bytes = KeyFile::serialize(keys);
    const QString path = Keychain::filePath();
    const QByteArray target = QFile::encodeName(path);
    // mkstemp creates the file 0600 whatever the umask, before any byte of a key is in it.
    QByteArray temporary =
        QFile::encodeName(QFileInfo(path).absolutePath()) + "/" + temporaryPrefix + "XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return systemError(errno);
    int error = 0;
    if (::fchmod(fd, 0600) != 0 || !PrivatePath::writeAll(fd, bytes) || ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(temporary.constData(), target.constData()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temporary.constData());
        return systemError(error);
    }
    ::chmod(target.constData(), 0600);
    return {};
}

// Reads, changes and rewrites the file; a damaged file is kept aside first, and when that fails
// the file is left alone rather than replaced. Empty when written; else why not.
QString update(const std::function<void(QMap<QString, QString> &)> &change)
{
    KeyFile file = readAll();
    if (file.damaged) {
        if (const int error = setAside(Keychain::filePath()); error != 0)
            return QStringLiteral("the damaged key file could not be kept aside: ") +
                   systemError(error);
    }
    change(file.keys);
    return writeAll(file.keys);
}

bool isUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    [[maybe_unused]] const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

struct Migration
{
    std::shared_ptr<LegacyCredentialStore> store;
    QPromise<void> promise;
    // The first look at the Gemini item, then every provider in turn.
    QStringList steps{QStringLiteral("gemini"), QStringLiteral("gemini"), QStringLiteral("grok"),
                      QStringLiteral("openai")};
    int next = 0;
};

void runStep(const std::shared_ptr<Migration> &migration)
{
    if (migration->next >= migration->steps.size()) {
        migration->promise.finish();
        return;
    }
    const QString id = migration->steps.at(migration->next++);
    const QString account = id + QStringLiteral("-api-key");
    whenFinished(migration->store->read(account), QCoreApplication::instance(),
                 [migration, id, account](const std::optional<std::optional<QByteArray>> &lookup) {
                     const std::optional<QByteArray> data = lookup.value_or(std::nullopt);
                     if (!data || !isUtf8(*data)) {
                         runStep(migration);
                         return;
                     }
                     // A key already in the file wins; the legacy item goes either way.
                     if (!Keychain::load(id))
                         Keychain::save(QString::fromUtf8(*data), id);
                     whenFinished(migration->store->remove(account), QCoreApplication::instance(),
                                  [migration](bool) { runStep(migration); });
                 });
}

} // namespace

QString Keychain::filePath()
{
    const QString folder = folderPath();
    PrivatePath::makeFolder(folder);
    return folder + QStringLiteral("/keys.json");
}

std::optional<QString> Keychain::load(const QString &providerId)
{
    const KeyFile file = readAll();
    const auto it = file.keys.constFind(providerId);
    if (it == file.keys.constEnd())
        return std::nullopt;
    return *it;
}

QString Keychain::save(const QString &key, const QString &providerId)
{
    const QString failure =
        update([&](QMap<QString, QString> &keys) { keys.insert(providerId, key); });
    emit StoreEvents::instance()->keysChanged(providerId);
    return failure;
}

QString Keychain::remove(const QString &providerId)
{
    const QString failure = update([&](QMap<QString, QString> &keys) { keys.remove(providerId); });
    emit StoreEvents::instance()->keysChanged(providerId);
    return failure;
}

void Keychain::removeStaleTemporaries()
{
    // Only what mkstemp made here: a file of ours, not a link to one elsewhere.
    removeOwnFiles(folderPath(), QString::fromLatin1(temporaryPrefix) + QStringLiteral("??????"));
}

QFuture<void> Keychain::migrateLegacyKey(std::shared_ptr<LegacyCredentialStore> store)
{
    auto migration = std::make_shared<Migration>();
    migration->store = std::move(store);
    migration->promise.start();
    QFuture<void> future = migration->promise.future();
    if (!migration->store) {
        migration->promise.finish();
        return future;
    }
    runStep(migration);
    return future;
}
