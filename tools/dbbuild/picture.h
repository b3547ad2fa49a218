#pragma once

#include <QByteArray>
#include <QImage>

#include <filesystem>
#include <functional>
#include <string>

#include "panes.h"

class SourceRoot;

// A country's picture as its pane shows it: scaled, proportions kept, to the largest size that
// fits the pane, on the pane's background where it is transparent, and written as a Windows BMP,
// 8 bits a pixel with a colour table when it has at most 256 colours, else 24 bits.

/// Told of what is built but may not be what the author meant: the file, and what (UTF-8).
using PictureWarning = std::function<void(const std::filesystem::path &, const std::string &)>;

/// The picture formats a source picture may have, by extension: "png", "jpg", "jpeg", "svg", "bmp".
bool isPictureExtension(const std::string &lowerCaseExtension);

/// What to do with a picture of a format the builder does not take ("; save one frame as PNG"
/// for an animation), or empty where there is nothing to say.
std::string pictureRemedy(const std::filesystem::path &source, const std::string &lowerCaseExtension);

/// Reads the source picture for a pane of this size (a drawing is drawn at the size it is shown,
/// its images read from below `root` only). Throws SourceError when it cannot be read; warns of a
/// drawing's font that is not installed.
QImage decodePicture(const std::filesystem::path &source, QSize pane, const SourceRoot &root,
                     const PictureWarning &warning = {});

/// The BMP file's bytes of a decoded picture in its pane.
QByteArray paneBitmap(const QImage &picture, const Pane &pane);

/// Converts `source` into the BMP file `target`. Throws SourceError when the source cannot be
/// read, std::runtime_error when the target cannot be written; warns of a picture enlarged so far
/// that it looks blurred.
void convertPicture(const std::filesystem::path &source, const std::filesystem::path &target,
                    const Pane &pane, const SourceRoot &root, const PictureWarning &warning = {});
