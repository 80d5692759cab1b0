// Fuzz target: the settings file's reader. Any bytes, read with every placement and desktop the
// fuzzer's first 16 bytes pick, must read without a crash, and a written file must read back whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "conversion/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int32_t head[4] = {0, 0, 1024, 800};
    const size_t take = size < sizeof head ? size : sizeof head;
    std::memcpy(head, data, take);
    const QByteArray text(reinterpret_cast<const char*>(data) + take, qsizetype(size - take));

    conversion::Settings s;
    s.Left = head[0];
    s.Top = head[1];
    s.Width = head[2];
    s.Height = head[3];
    const QRect desktop(int(head[0] % 20000), int(head[1] % 20000), int(uint32_t(head[2]) % 20000),
                        int(uint32_t(head[3]) % 20000));
    const conversion::SettingsRead read = conversion::ReadSettings(text, s, desktop);
    if (read.lines < 0 || read.lines > conversion::kSettingsLines) std::abort();
    if (read.lines >= 7 && s.Width != -1 &&
        (s.Left < desktop.left() || s.Left + qint64(s.Width) > desktop.left() + qint64(desktop.width())))
        std::abort();
    if (read.lines >= 7 && s.Width != -1 &&
        (s.Top < desktop.top() || s.Top + qint64(s.Height) > desktop.top() + qint64(desktop.height())))
        std::abort();

    // What the program writes, it reads back whole and the same (the placement aside: a second
    // desktop may clip it again).
    const QByteArray written = conversion::WriteSettings(s);
    conversion::Settings again;
    again.Height = s.Height;
    const conversion::SettingsRead back = conversion::ReadSettings(written, again, desktop);
    if (!back.complete()) std::abort();
    again.Left = s.Left;
    again.Top = s.Top;
    again.Width = s.Width;
    again.Height = s.Height;
    if (conversion::WriteSettings(again) != written) std::abort();
    return 0;
}
