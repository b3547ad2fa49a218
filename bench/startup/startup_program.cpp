// The program block as the program has it, with time marks between its requests and a watch on
// the main window's first paint, after which the program is terminated as a quit request does.

#include <QWidget>

#include "about/aboutunit.h"
#include "articles/articlesunit.h"
#include "browser/mainunit.h"
#include "startup_marks.h"
#include "frame/tapplication.h"
#include "browser/timage.h"
#include "browser/tlistbox.h"

namespace {

void whenPainted(QWidget *)
{
    auto *main = static_cast<TMainForm *>(MainForm);
    // The pictures' own pixels: what the program holds beyond the toolkit's floor by design.
    long long pixels = 0;
    for (const TImage *image : main->findChildren<TImage *>())
        pixels += image->picture().sizeInBytes();
    std::printf("pixels %lld\n", pixels);
    std::printf("row %d\n", main->ListBox1->selectedRow());
    Application->Terminate();
}

void programBlock()
{
    printMark("application");
    Application->Initialize();
    Application->CreateForm<TMainForm>(MainForm);
    printMark("MainForm");
    new FirstPaint(MainForm, whenPainted);
    Application->CreateForm<TArticles>(Articles);
    printMark("Articles");
    Application->CreateForm<TAbout>(About);
    printMark("About");
    Application->Run();
    printMark("shutdown");
}

} // namespace

int main(int argc, char **argv)
{
    printMark("main");
    return runProgram(argc, argv, programBlock);
}
