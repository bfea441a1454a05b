#include "Icons.h"

#include <array>

namespace retro::icons {

namespace {

constexpr std::array<PixelCell, 5> previousTrackCells{
    {{3, 3, 2, 10}, {12, 3, 2, 10}, {10, 4, 2, 8}, {8, 5, 2, 6}, {6, 6, 2, 4}}};
constexpr std::array<PixelCell, 5> nextTrackCells{
    {{11, 3, 2, 10}, {2, 3, 2, 10}, {4, 4, 2, 8}, {6, 5, 2, 6}, {8, 6, 2, 4}}};
constexpr std::array<PixelCell, 5> playCells{
    {{4, 2, 2, 12}, {6, 3, 2, 10}, {8, 4, 2, 8}, {10, 5, 2, 6}, {12, 6, 2, 4}}};
constexpr std::array<PixelCell, 2> pauseCells{{{4, 3, 3, 10}, {9, 3, 3, 10}}};
constexpr std::array<PixelCell, 4> upCells{{{3, 1, 2, 1}, {2, 2, 4, 1}, {1, 3, 6, 1}, {3, 4, 2, 3}}};
constexpr std::array<PixelCell, 4> downCells{{{3, 1, 2, 3}, {1, 4, 6, 1}, {2, 5, 4, 1}, {3, 6, 2, 1}}};
constexpr std::array<PixelCell, 5> addCells{{{1, 3, 9, 2}, {1, 7, 9, 2}, {1, 11, 5, 2}, {11, 8, 2, 7}, {8, 10, 8, 2}}};
constexpr std::array<PixelCell, 5> tailCells{{{1, 0, 1, 1}, {6, 0, 1, 1}, {2, 1, 1, 1}, {5, 1, 1, 1}, {3, 2, 2, 1}}};
constexpr std::array<PixelCell, 5> noteCells{
    {{9, 2, 2, 9}, {11, 2, 3, 2}, {13, 4, 1, 2}, {6, 10, 4, 4}, {5, 11, 1, 2}}};
constexpr std::array<PixelCell, 2> folderCells{{{1, 3, 6, 2}, {1, 5, 14, 9}}};
constexpr std::array<PixelCell, 7> checkCells{
    {{6, 1, 1, 1}, {5, 2, 1, 1}, {4, 3, 1, 1}, {1, 3, 1, 1}, {2, 4, 1, 1}, {3, 5, 1, 1}, {3, 4, 1, 1}}};
constexpr std::array<PixelCell, 3> moreCells{{{2, 7, 2, 2}, {7, 7, 2, 2}, {12, 7, 2, 2}}};
constexpr std::array<PixelCell, 3> menuDownCells{{{1, 2, 6, 1}, {2, 3, 4, 1}, {3, 4, 2, 1}}};
constexpr std::array<PixelCell, 9> homeCells{{{7, 1, 2, 1},
                                              {6, 2, 4, 1},
                                              {5, 3, 6, 1},
                                              {4, 4, 8, 1},
                                              {3, 5, 10, 1},
                                              {2, 6, 12, 1},
                                              {3, 7, 10, 3},
                                              {3, 10, 4, 5},
                                              {9, 10, 4, 5}}};
constexpr std::array<PixelCell, 3> rightCells{{{2, 1, 1, 6}, {3, 2, 1, 4}, {4, 3, 1, 2}}};
constexpr std::array<PixelCell, 9> crossCells{{{1, 1, 1, 1},
                                               {6, 1, 1, 1},
                                               {2, 2, 1, 1},
                                               {5, 2, 1, 1},
                                               {3, 3, 2, 2},
                                               {2, 5, 1, 1},
                                               {5, 5, 1, 1},
                                               {1, 6, 1, 1},
                                               {6, 6, 1, 1}}};
constexpr std::array<PixelCell, 2> plusCells{{{7, 3, 2, 10}, {3, 7, 10, 2}}};
constexpr std::array<PixelCell, 5> archiveCells{
    {{1, 2, 14, 3}, {2, 6, 12, 2}, {2, 8, 4, 4}, {10, 8, 4, 4}, {2, 12, 12, 2}}};

} // namespace

const PixelIconShape previousTrack{previousTrackCells, 16};
const PixelIconShape nextTrack{nextTrackCells, 16};
const PixelIconShape play{playCells, 16};
const PixelIconShape pause{pauseCells, 16};
const PixelIconShape nextSubsong{upCells, 8};
const PixelIconShape previousSubsong{downCells, 8};
const PixelIconShape addToPlaylist{addCells, 16};
const PixelIconShape bubbleTail{tailCells, 8};
const PixelIconShape note{noteCells, 16};
const PixelIconShape folder{folderCells, 16};
const PixelIconShape check{checkCells, 8};
const PixelIconShape menuDown{menuDownCells, 8};
const PixelIconShape more{moreCells, 16};
const PixelIconShape up{upCells, 8};
const PixelIconShape home{homeCells, 16};
const PixelIconShape right{rightCells, 8};
const PixelIconShape cross{crossCells, 8};
const PixelIconShape plus{plusCells, 16};
const PixelIconShape archive{archiveCells, 16};

} // namespace retro::icons
