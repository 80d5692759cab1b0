// Draws every embedded picture into a folder as PNG files, and on request a contact sheet.
//
//   artemor_generate_pictures OUTPUT_DIR [--contact-sheet FILE.png [--cell PIXELS]] [--only NAME,NAME...]
#include <QDir>
#include <QGuiApplication>
#include <QSaveFile>
#include <algorithm>
#include <atomic>
#include <thread>
#include <cstdio>
#include <cstdlib>

#include "assets/generate/pictures.h"

namespace {
// Refuses empty data. QSaveFile writes to a temporary file and replaces the target only on commit,
// so a failed write leaves any earlier file at that path untouched.
bool writeBytes(const QByteArray& bytes, const QString& path) {
    QSaveFile file(path);
    if (bytes.isEmpty() || !file.open(QIODevice::WriteOnly)) return false;
    if (file.write(bytes) != bytes.size()) return false;
    return file.commit();
}
}  // namespace

int main(int argc, char** argv) {
    QString outDir, sheetPath;
    QStringList only;
    // Cell size for the contact sheet. A --cell value is clamped to 40..2000: "10" gives 40, and a
    // non-number parses as 0, so it also gives 40.
    int cell = 300;
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        // An option given last with no value fails the i + 1 < argc test and falls through. It is
        // taken as OUTPUT_DIR if none is set yet, and otherwise rejected as unexpected.
        if (a == "--contact-sheet" && i + 1 < argc) sheetPath = QString::fromLocal8Bit(argv[++i]);
        else if (a == "--only" && i + 1 < argc) only = QString::fromLocal8Bit(argv[++i]).split(',');
        else if (a == "--cell" && i + 1 < argc) cell = std::clamp(std::atoi(argv[++i]), 40, 2000);
        else if (outDir.isEmpty()) outDir = a;
        else {
            std::fprintf(stderr, "unexpected argument %s\n", argv[i]);
            return 2;
        }
    }
    if (outDir.isEmpty()) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR [--contact-sheet FILE.png [--cell PIXELS]] [--only NAME,NAME...]\n", argv[0]);
        return 2;
    }
    if (!QDir().mkpath(outDir)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(outDir));
        return 1;
    }
    // Each picture has its own seeds and nothing shared, so they are drawn side by side.
    std::vector<const assets::gen::PictureInfo*> todo;
    // Names in --only that match no table entry are ignored. If none match, nothing is drawn and
    // the program still exits 0.
    for (const auto& info : assets::gen::PictureTable())
        if (only.isEmpty() || only.contains(QLatin1String(info.name))) todo.push_back(&info);
    std::vector<QImage> images(todo.size());
    std::vector<int> failed(todo.size(), 0);
    std::atomic<size_t> next{0};
    auto worker = [&] {
        // next++ is atomic, so each index goes to exactly one thread. Each thread writes only slot
        // i of images and failed, so no lock is needed.
        for (size_t i = next++; i < todo.size(); i = next++) {
            const QString name = QLatin1String(todo[i]->name);
            images[i] = assets::gen::DrawPicture(name);
            // A picture of the wrong size is marked 1 and not written; a write failure is marked
            // 2.
            if (images[i].width() != todo[i]->width || images[i].height() != todo[i]->height) failed[i] = 1;
            else if (!writeBytes(assets::gen::EncodeStored(images[i], todo[i]->storage),
                                 QDir(outDir).filePath(assets::gen::StoredFileName(*todo[i]))))
                failed[i] = 2;
        }
    };
    std::vector<std::thread> threads;
    // hardware_concurrency may report 0, so the thread count is kept within 1..8.
    const unsigned count = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    for (unsigned t = 0; t < count; ++t) threads.emplace_back(worker);
    for (auto& t : threads) t.join();
    std::vector<std::pair<QString, QImage>> drawn;
    for (size_t i = 0; i < todo.size(); ++i) {
        // Failures are reported only after every thread has joined, and only the first one in
        // table order is reported. Files already written stay on disk.
        if (failed[i]) {
            std::fprintf(stderr, failed[i] == 1 ? "%s drawn at the wrong size\n" : "cannot write %s\n", todo[i]->name);
            return 1;
        }
        drawn.emplace_back(QLatin1String(todo[i]->name), std::move(images[i]));
    }
    if (!sheetPath.isEmpty()) {
        // Text needs a platform; none is shown.
        if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
        QGuiApplication app(argc, argv);
        if (!writeBytes(assets::gen::EncodeStored(assets::gen::ContactSheet(drawn, cell), assets::gen::Storage::Rgb),
                        sheetPath)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(sheetPath));
            return 1;
        }
    }
    return 0;
}
