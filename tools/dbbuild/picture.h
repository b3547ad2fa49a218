#pragma once

#include <filesystem>

#include "panes.h"

class SourceRoot;

// A country's picture as its pane shows it: scaled, proportions kept, to the largest size that
// fits the pane, on the pane's background where it is transparent, and written as a Windows BMP,
// 8 bits a pixel with a colour table when it has at most 256 colours, else 24 bits.

/// The picture formats a source picture may have, by extension: "png", "jpg", "jpeg", "svg", "bmp".
bool isPictureExtension(const std::string &lowerCaseExtension);

/// Converts `source` into the BMP file `target`. A drawing's images are read from below `root`
/// only. Throws SourceError when the source cannot be read, std::runtime_error when the target
/// cannot be written.
void convertPicture(const std::filesystem::path &source, const std::filesystem::path &target,
                    const Pane &pane, const SourceRoot &root);
