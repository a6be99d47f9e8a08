// The planted game's road to saving and loading: the play screen's world
// results, by which a won level leaves play for the results screen, and
// what that screen, the save screen, the level select after it and the
// load-game screen read of the image.
#include "game/planted_game.h"
#include "support/startup_image.h"

namespace vavodo_game_test {

namespace {

// The play update's world results 1 to 6: next level, restart (twice),
// nothing, end of play, level 13; addresses inside the update, rising in
// that order.
constexpr uint32_t kWorldResultCases = 0x0007CAB8;
constexpr uint32_t kWorldResultCase[6] = {0x0007C700, 0x0007C760, 0x0007C760, 0x0007C770, 0x0007C780, 0x0007C790};

// The results screen's tally: steps 1 to 14 by their cases (the start, the
// four categories' counts with the headers between them, the rank, the
// closing texts, then nothing), each step an eighth of a second, the
// fifteenth the table's end mark; the rank's text once shown lets the pad
// past the tally.
constexpr uint32_t kTallyCases = 0x00072E84, kTallySteps = 0x001A3F0C, kTallyStepBytes = 16;
constexpr uint32_t kTallyCase[14] = {0x00072392, 0x000724ED, 0x0007261A, 0x000726FD, 0x000727F3,
                                     0x000728AA, 0x000729F1, 0x00072AA8, 0x00072C92, 0x00072D76,
                                     0x00072E01, 0x00072E01, 0x00072E01, 0x00072E01};
constexpr float kTallyStepSeconds = 0.125f, kTallyEnd = -1.0f;
// The results screen's fade speed (per second).
constexpr uint32_t kResultsFadeSpeed = 0x00173C20;

// The save screen: the handler of its states 1 to 13 (the memory-unit
// question, its preparation and recheck, the save and what follows it, the
// busy wait of state 11, which its enter sets; the others acknowledge a
// message), its question cases in their code's order (states 0, 1, 2, 6,
// 7, 8, 13; state 12's the last case; the rest change nothing), its fade
// speed, a busy state's least time, the cursor's first row and row step.
constexpr uint32_t kSaveHandlers = 0x0007E4C0, kSaveQuestionCases = 0x0007D2EC;
constexpr uint32_t kAck = 0x7D9A0, kQuestion = 0x7DA35, kPrepare = 0x7DB5E, kRecheck = 0x7DB86, kSave = 0x7DBEA,
                   kSaved = 0x7DC5D, kBusyWait = 0x7DD8B;
constexpr uint32_t kSaveHandler[13] = {kAck, kQuestion, kPrepare, kRecheck, kAck,      kAck, kAck,
                                       kAck, kSave,     kSaved,   kBusyWait, kAck, kAck};
constexpr uint32_t kQuestionCasesFrom = 0x0007D100, kQuestionCaseStep = 0x20, kNoQuestionCase = 0x0007D2E0;
constexpr uint32_t kLastQuestionCase = 0x0007D2C3;
constexpr uint32_t kQuestionStates[7] = {0, 1, 2, 6, 7, 8, 13};
constexpr uint32_t kSaveFadeSpeed = 0x00174008, kBusySeconds = 0x00174018;
constexpr uint32_t kCursorFirstRow = 0x00173E90, kCursorRowStep = 0x00174014;
// The save file's name (the save screen's and the file loader's), the
// word naming it, the picture's name and the text that makes a name
// distinct; the loader's copied word.
constexpr uint32_t kSaveName = 0x00173EB8, kSaveNameWord = 0x001B0930, kSaveFileName = 0x0017D6D8;
constexpr uint32_t kPictureName = 0x00184120, kDistinctName = 0x0017D6E8, kLoaderWord = 0x0017D6B8;
constexpr char kSaveFile[] = "SaveGame.dat";
// The system library's saved-game texts: the metadata file's name, the
// name's key, the search pattern, the line end, the metadata's kind line,
// its two line formats and the prefix of absolute paths.
constexpr uint32_t kMetadataFile = 0x00184DAC, kNameKey = 0x00184E14, kSearchPattern = 0x00184E34;
constexpr uint32_t kLineEnd = 0x00184E64, kKindLine = 0x00184E6C, kLineFormat = 0x00184E8C;
constexpr uint32_t kSignedLineFormat = 0x00184EAC, kAbsolutePrefix = 0x00184ED4;
// The save screen's area package is the front end's (named at 0x001B0938).
constexpr uint32_t kSaveAreaWord = 0x001B092C, kFrontEndPackageWord = 0x001B0938;

// The load-game screen: its states 1 to 6 (the messages acknowledged, the
// read of the saved games after its countdown, the file's opening) and
// its messages of states 1 to 4, its fade speed, the countdown before a
// new read, the rows' step (the first row the save screen's), its area
// package the front end's.
constexpr uint32_t kLoadStateCases = 0x00078DB0, kLoadMessageCases = 0x00078284;
constexpr uint32_t kLoadStateCase[6] = {0x00078822, 0x00078822, 0x00078822, 0x00078822, 0x000788A8, 0x00078839};
constexpr uint32_t kLoadMessageCase[4] = {0x000781F7, 0x00078219, 0x0007823C, 0x0007825F};
constexpr uint32_t kLoadFadeSpeed = 0x00173E70, kLoadCountdown = 0x00173E80, kLoadRowStep = 0x00173E7C;
constexpr uint32_t kLoadAreaWord = 0x001AC914;
// The level select the save screen leaves for: its fade speed, and its
// places' rules: place 0 always open, places 1 to 12 once any hero has
// finished the level before, the others always open.
constexpr uint32_t kLevelSelectFadeSpeed = 0x00173D90;
constexpr uint32_t kPlaceRules = 0x00073B6C, kPlaces = 28, kMapPlaces = 12;
constexpr uint32_t kAlwaysOpen = 0x00073B22, kAfterThePreviousLevel = 0x000739D5;
// Its frame's cases: the panel states' input (0 the menu, 1 the map, 2 the
// hero panel, 3 and 4 the start panel's two options, 5 the message), the
// hero slots' room actions in slot order, and the fade-done actions of
// states 1 to 5 (entering the chosen place; back to the map from the hero
// panel; nothing; back to the map; back to the map from a message).
constexpr uint32_t kPanelCases = 0x0007808C, kRoomCases = 0x000780A4, kFadeDoneCases = 0x000780B4;
constexpr uint32_t kPanelCase[6] = {0x000772D0, 0x00077405, 0x00077797, 0x00077ACD, 0x00077C54, 0x00077A5D};
constexpr uint32_t kRoomCase[4] = {0x00077933, 0x00077940, 0x00077986, 0x000779CB};
constexpr uint32_t kFadeDoneCase[5] = {0x00077DE1, 0x00077DC1, 0x0007802E, 0x00077DC1, 0x00077FAA};
// Its hero carousel's layout cases by slot, for four heroes and for three
// (whose slot 3 has a case of its own): addresses inside the carousel's
// step, rising.
constexpr uint32_t kFourHeroLayouts = 0x0007636C, kThreeHeroLayouts = 0x0007637C;
constexpr uint32_t kFourHeroLayout[4] = {0x00075900, 0x00075910, 0x00075920, 0x00075930};
constexpr uint32_t kThreeHeroLayout[4] = {0x00075940, 0x00075950, 0x00075960, 0x00075970};
// Its draw's view by panel state: the map for the menu and the map, the
// message view for the message, the carousel for the hero and start
// panels; addresses inside the draw, rising in that order of views.
constexpr uint32_t kViewCases = 0x0007701C;
constexpr uint32_t kMapView = 0x00076F00, kMessageView = 0x00076F20, kCarouselView = 0x00076F30;
constexpr uint32_t kViewCase[6] = {kMapView, kMapView, kCarouselView, kCarouselView, kCarouselView, kMessageView};
// Its map's reveal of the levels' bytes 2 to 19: the eighteen cases in the
// order of their code.
constexpr uint32_t kRevealCases = 0x00074468;
constexpr uint32_t kRevealCase[18] = {0x00073C8B, 0x00073E2A, 0x00073E7A, 0x00073EFE, 0x00073F4E, 0x00073FD2,
                                      0x00074056, 0x000740A6, 0x000740F6, 0x00074146, 0x00074196, 0x00074208,
                                      0x00074245, 0x00074298, 0x000742F3, 0x0007434D, 0x000743A7, 0x000743FE};

}  // namespace

void PlantedGame::plant_saving() {
    for (uint32_t r = 0; r < 6; r++) plant(kWorldResultCases + 4 * r, kWorldResultCase[r]);
    open_data_.push_back("the play update's world result cases at 0x0007CAB8: addresses inside the update");
    for (uint32_t k = 0; k < 14; k++) {
        plant(kTallyCases + 4 * k, kTallyCase[k]);
        plant_float(kTallySteps + kTallyStepBytes * k, kTallyStepSeconds);
    }
    plant_float(kTallySteps + kTallyStepBytes * 14, kTallyEnd);
    plant_float(kResultsFadeSpeed, 5.5f);
    for (uint32_t k = 0; k < 13; k++) plant(kSaveHandlers + 4 * k, kSaveHandler[k]);
    for (uint32_t k = 0; k < 14; k++) plant(kSaveQuestionCases + 4 * k, kNoQuestionCase);
    for (uint32_t k = 0; k < 7; k++)
        plant(kSaveQuestionCases + 4 * kQuestionStates[k], kQuestionCasesFrom + kQuestionCaseStep * k);
    plant(kSaveQuestionCases + 4 * 12, kLastQuestionCase);
    plant_float(kSaveFadeSpeed, 6.5f);
    plant_float(kBusySeconds, 0.375f);
    plant_float(kCursorFirstRow, 101.5f);
    plant_float(kCursorRowStep, 17.25f);
    vavodo_test::ImageTexts texts(image_);
    texts.bytes(kSaveName, kSaveFile);
    plant(kSaveNameWord, kSaveName);
    texts.bytes(kSaveFileName, kSaveFile);
    texts.bytes(kPictureName, "SaveImage.xbx");
    texts.wide(kDistinctName, u" 2");
    plant(kLoaderWord, 0x11);
    plant(kSaveAreaWord, word(kFrontEndPackageWord));
    texts.bytes(kMetadataFile, "\\SaveMeta.xbx");
    texts.wide(kNameKey, u"Name");
    texts.bytes(kSearchPattern, "*");
    texts.wide(kLineEnd, u"\r\n");
    texts.wide(kKindLine, u"Kind=2\r\n");
    texts.wide(kLineFormat, u"%c%s%c%s%s%s");
    texts.wide(kSignedLineFormat, u"%c%s%c%s%sSig\r\n%s");
    texts.bytes(kAbsolutePrefix, "\\??\\");
    open_data_.push_back("the save screen: its state handlers at 0x0007E4C0 (state 11 the busy wait, 9 the save, 10 "
                         "after it, 2 the question, 3 the preparation, 4 the recheck, the others acknowledge), its "
                         "question cases at 0x0007D2EC, fade speed 6.5 per second (0x00174008), busy time 0.375 s "
                         "(0x00174018), cursor rows from 101.5 by 17.25 (0x00173E90, 0x00174014); the save file "
                         "\"SaveGame.dat\" (0x00173EB8, 0x0017D6D8), the picture \"SaveImage.xbx\" (0x00184120), "
                         "\" 2\" (0x0017D6E8), the loader word 0x11 (0x0017D6B8); its area package the front end's "
                         "(0x001B092C); the system library's saved-game texts at 0x00184DAC to 0x00184ED4");
    for (uint32_t k = 0; k < 6; k++) plant(kLoadStateCases + 4 * k, kLoadStateCase[k]);
    for (uint32_t k = 0; k < 4; k++) plant(kLoadMessageCases + 4 * k, kLoadMessageCase[k]);
    plant_float(kLoadFadeSpeed, 6.5f);
    plant_float(kLoadCountdown, 0.625f);
    plant_float(kLoadRowStep, 19.5f);
    plant(kLoadAreaWord, word(kFrontEndPackageWord));
    open_data_.push_back("the load-game screen: its state cases at 0x00078DB0 (states 1 to 4 acknowledge, 5 reads "
                         "the saved games, 6 opens the file), its message cases at 0x00078284, fade speed 6.5 per "
                         "second (0x00173E70), countdown 0.625 s (0x00173E80), row step 19.5 (0x00173E7C), its area "
                         "package the front end's (0x001AC914)");
    plant_float(kLevelSelectFadeSpeed, 6.5f);
    for (uint32_t p = 0; p < kPlaces; p++)
        plant(kPlaceRules + 4 * p, p >= 1 && p <= kMapPlaces ? kAfterThePreviousLevel : kAlwaysOpen);
    for (uint32_t k = 0; k < 18; k++) plant(kRevealCases + 4 * k, kRevealCase[k]);
    for (uint32_t k = 0; k < 6; k++) plant(kPanelCases + 4 * k, kPanelCase[k]);
    for (uint32_t k = 0; k < 4; k++) plant(kRoomCases + 4 * k, kRoomCase[k]);
    for (uint32_t k = 0; k < 5; k++) plant(kFadeDoneCases + 4 * k, kFadeDoneCase[k]);
    for (uint32_t k = 0; k < 6; k++) plant(kViewCases + 4 * k, kViewCase[k]);
    for (uint32_t k = 0; k < 4; k++) {
        plant(kFourHeroLayouts + 4 * k, kFourHeroLayout[k]);
        plant(kThreeHeroLayouts + 4 * k, kThreeHeroLayout[k]);
    }
    open_data_.push_back("the level select's fade speed 6.5 per second (0x00173D90); its place rules at 0x00073B6C: "
                         "places 1 to 12 open after the level before, the others always; its reveal cases at "
                         "0x00074468 in the order of their code; its frame's cases at 0x0007808C (panel states), "
                         "0x000780A4 (room actions), 0x000780B4 (fade-done actions); its carousel's layout cases "
                         "at 0x0007636C and 0x0007637C, addresses inside its step; its draw's views by panel "
                         "state at 0x0007701C");
    open_data_.push_back("the results screen's tally: the step cases at 0x00072E84 in the order start, count, "
                         "header, count, header, count, header, count, rank, closing texts, nothing; each step "
                         "0.125 s (0x001A3F0C), the fifteenth the end mark; its fade speed 5.5 per second (0x00173C20)");
}

}  // namespace vavodo_game_test
