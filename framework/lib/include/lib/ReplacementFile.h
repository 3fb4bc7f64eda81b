#pragma once
// Writing a file so that the chosen name holds either the old file or the
// whole new one: the content goes to a temporary file in the same folder,
// which replaces the target only once it is complete and on disk.
#include <QByteArray>
#include <QString>

namespace lib {

class TReplacementFile {
public:
    explicit TReplacementFile(QString target);
    ~TReplacementFile();  // removes the temporary file unless committed
    TReplacementFile(const TReplacementFile&) = delete;
    TReplacementFile& operator=(const TReplacementFile&) = delete;

    // Creates the temporary file; false with Error() when the folder does
    // not take it.
    bool Create();
    const QString& TemporaryPath() const { return temporary_; }
    // Writes `bytes` as the temporary file's whole content; false with Error().
    bool Write(const QByteArray& bytes);
    // Flushes the temporary file to disk and renames it over the target.
    bool Commit();
    const QString& Error() const { return error_; }

private:
    QString target_;
    QString temporary_;
    QString error_;
    bool committed_ = false;
};

// The message shown when a file cannot be written.
QString WriteFailureMessage(const QString& path, const QString& detail);

}  // namespace lib
