// The pictures of the main window's command bars: the order of the menu image lists (one 16 x 16
// picture per command, side by side in one strip) and the names of the icon-bar and window-style
// pictures. Shared by the generator that draws them and the windows that show them.
#pragma once

namespace assets {

inline constexpr int kMenuPictureSize = 16;
inline constexpr int kIconSize = 32;
inline constexpr int kHighlightSize = 48;
// The reflections under the icon bar: the left one spans icons 1 to 14, the right one icons 15 to 17.
inline constexpr int kReflectionHeight = 9;
inline constexpr int kLeftReflectionWidth = 532;
inline constexpr int kRightReflectionWidth = 116;

enum MenuPicture : int {
    kMenuOpen,
    kMenuSave,
    kMenuPrint,
    kMenuQuit,
    kMenuUndo,
    kMenuRedo,
    kMenuCopy,
    kMenuPaste,
    kMenuSwap,
    kMenuWallpaper,
    kMenuModify,
    kMenuResize,
    kMenuRotateRight,
    kMenuRotateLeft,
    kMenuContrast,
    kMenuInvert,
    kMenuParameters,
    kMenuText,
    kMenuBatch,
    kMenuScript,
    kMenuHelp,
    kMenuUpdate,
    kMenuLanguage,
    kMenuWindowStyle,
    kMenuCredits,
    kMenuAbout,
    kMenuCoffee,
    kMenuInterrupt,
    kMenuPictureCount
};

}  // namespace assets
