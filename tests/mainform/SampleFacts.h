// The folder "Rock" of a music tree as the walk would hand it to a page builder: one sub-folder
// and one archive, with the way down from the root. Shared by the builders' tests.
#pragma once

#include "mainform/TFolderFacts.h"

namespace sample {

inline TRowFacts folder_row()
{
    TRowFacts row;
    row.folder = true;
    row.name = "Old Songs";
    row.path = row.target = "/home/u/Music/Rock/Old Songs";
    row.pageName = "RockOld_Songs.html";
    row.modified = 1000000000;
    row.picture = "/home/u/Murv/pic/Old Songs_m.jpg";
    return row;
}

inline TRowFacts file_row()
{
    TRowFacts row;
    row.name = "demo.zip";
    row.path = row.target = "/home/u/Music/Rock/demo.zip";
    row.size = 1572864;
    row.modified = 1000000000;
    row.description = "Demo tape, 1994";
    row.picture = "/home/u/Murv/pic/demo.zip_m.jpg";
    return row;
}

inline TFolderFacts rock_folder()
{
    TFolderFacts facts;
    facts.title = "Rock";
    facts.path = "/home/u/Music/Rock";
    facts.holderName = "Rock";
    facts.pageName = "MusicRock.html";
    facts.way = {TCrumb{"Music", "index.html"}};
    facts.rows = {folder_row(), file_row()};
    return facts;
}

} // namespace sample
