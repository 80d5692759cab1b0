// The embedded pictures, handed out by name.
//
// The pictures are drawn by our own generator (assets/generate/) and carried in the program as Qt
// resources. The repository decodes each one the first time it is asked for and keeps it; the writers
// of the custom-brush window may replace CustomBrush, PaintBrush3D and Painting11Custom_brushes at run
// time, and StandardPaintBrush3D brings the built-in PaintBrush3D back.
#pragma once

#include <QStringList>
#include <map>
#include <string>
#include <string_view>

#include "toolkit/bitmap.h"
#include "toolkit/context.h"
#include "toolkit/state.h"

namespace assets {

class Repository : public toolkit::AssetSource {   // toolkit/context.h
public:
    Repository();                                   // loads from the Qt resources (lazily is fine)
    const toolkit::Bitmap* find(std::string_view name) const override;
    toolkit::Bitmap* writable(std::string_view name) override;
    void replace(std::string_view name, toolkit::Bitmap picture);   // CustomBrush, PaintBrush3D, Painting11Custom_brushes
    void restoreStandardPaintBrush3D();
    static QStringList names();

private:
    // Decoded pictures by name; filled on first use of each name.
    mutable std::map<std::string, toolkit::Bitmap, std::less<>> pictures_;
};

}  // namespace assets
