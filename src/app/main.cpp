// The program block: the five requests of the application object, and nothing else.
//
// The launcher's show request of other desktops (start minimised without activation) has no
// counterpart in how a Linux desktop starts a program, so the run step always shows the main
// window full screen.

#include "about/aboutunit.h"
#include "app/cardcommand.h"
#include "app/graphicalsession.h"
#include "articles/articlesunit.h"
#include "browser/mainunit.h"
#include "frame/tapplication.h"

namespace {

void programBlock()
{
    Application->Initialize();
    Application->CreateForm<TMainForm>(MainForm);
    Application->CreateForm<TArticles>(Articles);
    Application->CreateForm<TAbout>(About);
    Application->Run();
}

} // namespace

int main(int argc, char **argv)
{
    // A country's card, for scripts: no window, and none of the program block.
    if (asksForCard(argc, argv))
        return runCardCommand(argc, argv);
    requireGraphicalSession();
    return runProgram(argc, argv, programBlock);
}
