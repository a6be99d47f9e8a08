// The planted game's level script: the interpreter's image data (opcode
// handlers and lengths, messages, the nil object), the script events'
// handler names and argument variants, and a script image whose machine
// table builds the hero's animation machine when the machine starts and
// gives it to the hero.
#include <string>
#include <vector>

#include "fuzz/script_seeds.h"
#include "game/planted_game.h"
#include "support/guest_fixture.h"
#include "support/rule_tables.h"
#include "support/startup_image.h"

using namespace vavodo_test;

namespace vavodo_game_test {

namespace {

// Where the builder lays the image out, in a scratch window.
constexpr uint32_t kScriptScratch = 0x00610000;
// The image data the interpreter reads, planted by the script tests'
// routine in a scratch memory and copied into the image from there.
constexpr uint32_t kHandlerTable = 0x000B5D6C, kOpcodeSizes = 0x001B11F8, kOpcodes = 64;
constexpr uint32_t kMessageTexts[] = {0x0017AF28, 0x0017AEF4, 0x0017AEC4, 0x0017AE90, 0x0017AE64, 0x0017AE34,
                                      0x0017AE08, 0x0017ADE4, 0x0017ADC0, 0x0017AD90, 0x0017AD88, 0x0017A71C};
// The events' handler names (25 pointers) and their texts in the text
// area; the argument variants by event (a byte each, 0x0009EED0) and the
// variants' table (0x0009EEA8): every event the variant without values.
constexpr uint32_t kEventNames = 0x001B1170, kEvents = 25, kEventNameTexts = 0x001F4000, kEventNameBytes = 12;
constexpr uint32_t kEventVariantIndex = 0x0009EED0, kEventVariants = 0x0009EEA8, kNoValues = 0x0009EAE4;
// The machine starts with event 7, which the machine's reset sends.
constexpr uint32_t kStartEvent = 7;
// The machine's state messages are event 9, its handler named by the
// message's phase (0 entered, 1 left, 2 a frame in the state) from three
// names (0x001B11D4); their argument variant, the second in the variants'
// table, the one that reads the phase's words: the character's name, the
// state, 0 and the other state.
constexpr uint32_t kStateEvent = 9, kStateEventNames = 0x001B11D4, kStateVariant = 1, kStateVariantCode = 0x0009ECBE;
// The attack's commands: DefAttackOn (0x000A5BE0) sets the player's attack
// mode that takes none of the hero's attack routines, WeaponCollisionOn
// (0x000AA540) posts the attack box.
constexpr uint32_t kDefAttackOn = 0x000A5BE0, kWeaponCollisionOn = 0x000AA540;
// The order command (0x000A4960): the first object's brain takes the order
// to target the second, named; the script binds it as "OrderTarget".
constexpr uint32_t kOrderTarget = 0x000A4960;
// The enemy's damage: the target query (0x000AAF20) names the first
// object's brain target, the damage message command (0x000A4DC0) posts the
// damage message (type 54) from the first object named to the second with
// an amount. Neither has a name of the game's; the script binds them as
// "BrainTarget" and "PostDamage".
constexpr uint32_t kTargetQuery = 0x000AAF20, kPostDamage = 0x000A4DC0;
// The character values command (0x000A9E80): its fourth argument times the
// object's health is its health and, above its maximum, its maximum as
// well; the script binds it as "CharValues".
constexpr uint32_t kCharacterValues = 0x000A9E80;
// The damage message (type 54) has no case of the character's own: its byte
// of the character handler's type index (55 bytes) names the case that does
// nothing (0x00085DA8, the thirteenth), so that the handler passes it on to
// the entity's, which hands its amount to the damage operation (slot 42).
constexpr uint32_t kMessageTypeIndex = 0x00085E10, kDamageMessage = 54, kNothingCase = 13;
// The player's name, whose hash the object lookup answers with the player
// character.
constexpr uint32_t kPlayerNameText = 0x0017AC3C;
// The level state's factor A by difficulty (0 to 2), which the damage
// operation scales a player's damage by: odd values, each its own.
constexpr uint32_t kDamageFactors = 0x001BB2B8;
// The commands the machine's handler calls, by their entry.
constexpr uint32_t kAddState = 0x000A0630, kSetAnimMachine = 0x000A0F30, kAddRule = 0x000A0B10, kLink = 0x000A08F0;
// The input ids' names the rule texts compile (64 pointers) and their texts.
constexpr uint32_t kInputNameTexts = 0x001F5000, kInputNameBytes = 12;

std::string event_name(uint32_t e) { return "ev_" + std::to_string(100 + e).substr(1); }

}  // namespace

std::string PlantedGame::plant_level_script(const std::string& machine, const std::vector<std::string>& actors,
                                            uint32_t standing_animation, const WalkingState* walking) {
    const std::string& hero = actors.front();
    // The enemy's own frames run its orders: its blow or its damage.
    const bool enemy_frames_run = enemy_blow_ || enemy_damage_;
    GuestMemory scratch;
    uint8_t lengths[64] = {};
    uint32_t opcode_of[50] = {};
    plant_vm_image_data(lengths, opcode_of);
    for (uint32_t o = 0; o < kOpcodes; o++) {
        plant(kHandlerTable + 4 * o, rd32(kHandlerTable + 4 * o));
        plant(kOpcodeSizes + 4 * o, rd32(kOpcodeSizes + 4 * o));
    }
    ImageTexts texts(image_);
    for (uint32_t at : kMessageTexts) texts.bytes(at, text_at(at));
    plant(script::g_script_nil_object, script::kTagNil);
    for (uint32_t e = 0; e < kEvents; e++) {
        texts.bytes(kEventNameTexts + kEventNameBytes * e, event_name(e));
        plant(kEventNames + 4 * e, kEventNameTexts + kEventNameBytes * e);
    }
    for (uint32_t at = 0; at < kEvents; at += 4) plant(kEventVariantIndex + at, 0);
    plant(kEventVariants, kNoValues);
    if (attack_ || enemy_frames_run) {
        // Event 9 by its phase: entered "ev_09", left and a frame named
        // after it (the frame's handler only for the enemy's frames).
        plant(kEventVariantIndex + (kStateEvent & ~3u), kStateVariant << 8 * (kStateEvent & 3));
        plant(kEventVariants + 4 * kStateVariant, kStateVariantCode);
        const char* phases[3] = {nullptr, "ev_09_l", "ev_09_t"};
        for (uint32_t p = 0; p < 3; p++) {
            uint32_t text = kEventNameTexts + kEventNameBytes * kStateEvent;
            if (phases[p] != nullptr) {
                text = kEventNameTexts + kEventNameBytes * (kEvents + p);
                texts.bytes(text, phases[p]);
            }
            plant(kStateEventNames + 4 * p, text);
        }
    }
    // Built again for another actor: each reading told once.
    const auto told = [this](const std::string& start) {
        for (auto it = open_data_.begin(); it != open_data_.end(); ++it)
            if (it->compare(0, start.size(), start) == 0) {
                open_data_.erase(it);
                return;
            }
    };
    told("the interpreter's opcode handlers");
    told("the level's script image");
    open_data_.push_back("the interpreter's opcode handlers (0x000B5D6C) and lengths (0x001B11F8) as the script tests "
                         "plant them, permuted; the script events' handler names (0x001B1170) \"ev_00\" to \"ev_24\" "
                         "in the text area at 0x001F4000; every event's argument variant (0x0009EED0) index 0, the "
                         "variant without values 0x0009EAE4 (0x0009EEA8)");

    // The script: a global table named as the machine, whose start
    // handler adds the standing state (the animation, looping, rate 1, no
    // duration) and gives the machine to the hero in that state; the two
    // commands as globals bound to their entries.
    const vavodo_fuzz::ScriptOpcodes ops;
    auto in = [&](uint32_t handler, uint32_t operand = 0) { return Instruction{ops.opcode(handler), operand}; };
    // The attack's handler calls commands of six arguments from a frame of
    // five: a stack of 64 slots.
    ScriptImageBuilder b(attack_ || enemy_frames_run ? 64 : 32, 8, 16);
    const Ref add_state = b.string("AddState"), set_machine = b.string("SetAnimMachine");
    const Ref machine_name = b.string(machine), hero_name = b.string(hero), start = b.string(event_name(kStartEvent));
    std::vector<Instruction> program = {
        in(op::GETGLOBAL, 0), in(op::PUSHINT, operand_s(static_cast<int32_t>(standing_animation))),
        in(op::PUSHINT, operand_s(1)), in(op::PUSHNUM, 0), in(op::PUSHNUM, 1), in(op::CALL, operand_ab(1, 0))};
    if (short_command_call_) {
        const std::vector<Instruction> short_call = {
            in(op::GETGLOBAL, 0), in(op::PUSHINT, operand_s(static_cast<int32_t>(standing_animation))),
            in(op::PUSHINT, operand_s(1)), in(op::PUSHNUM, 0), in(op::CALL, operand_ab(1, 0))};
        program.insert(program.begin(), short_call.begin(), short_call.end());
    }
    std::vector<Ref> strings = {add_state, set_machine, hero_name, machine_name};
    if (walking != nullptr) {
        // AddState(walk, 1, 1.0, 0.0) is state 1; AddRule(from, text, to,
        // weight 1.0, timed 1): a single sure choice, no time condition;
        // Link(from, to, 0, 0, 0): each change starts its animation at
        // once, without a blend.
        const Ref add_rule = b.string("AddRule"), start_text = b.string(walking->start), stop_text = b.string(walking->stop);
        const Ref link = b.string("Link");
        strings.insert(strings.end(), {add_rule, start_text, stop_text, link});
        const std::vector<Instruction> walk = {
            in(op::GETGLOBAL, 0), in(op::PUSHINT, operand_s(static_cast<int32_t>(walking->animation))),
            in(op::PUSHINT, operand_s(1)), in(op::PUSHNUM, 0), in(op::PUSHNUM, 1), in(op::CALL, operand_ab(1, 0)),
            in(op::GETGLOBAL, 4), in(op::PUSHINT, operand_s(0)), in(op::PUSHSTRING, 5), in(op::PUSHINT, operand_s(1)),
            in(op::PUSHNUM, 0), in(op::PUSHINT, operand_s(1)), in(op::CALL, operand_ab(1, 0)),
            in(op::GETGLOBAL, 4), in(op::PUSHINT, operand_s(1)), in(op::PUSHSTRING, 6), in(op::PUSHINT, operand_s(0)),
            in(op::PUSHNUM, 0), in(op::PUSHINT, operand_s(1)), in(op::CALL, operand_ab(1, 0))};
        program.insert(program.end(), walk.begin(), walk.end());
        for (int32_t from = 0; from < 2; from++) {
            const std::vector<Instruction> cell = {in(op::GETGLOBAL, 7), in(op::PUSHINT, operand_s(from)),
                                                   in(op::PUSHINT, operand_s(1 - from)), in(op::PUSHINT, operand_s(0)),
                                                   in(op::PUSHINT, operand_s(0)), in(op::PUSHINT, operand_s(0)),
                                                   in(op::CALL, operand_ab(1, 0))};
            program.insert(program.end(), cell.begin(), cell.end());
        }
    }
    // The attack: AddState(animation, 1, 1.0, its seconds), entered from
    // standing and left by its rules, both changes without a blend.
    const int32_t attack_state = walking != nullptr ? 2 : 1;
    if (attack_) {
        // The walk's rule commands when it has them (a global's name is one
        // string), else their own.
        const uint32_t first = static_cast<uint32_t>(strings.size());
        strings.push_back(walking != nullptr ? strings[4] : b.string("AddRule"));
        strings.push_back(walking != nullptr ? strings[7] : b.string("Link"));
        strings.push_back(b.string(attack_->start));
        strings.push_back(b.string(attack_->stop));
        std::vector<Instruction> attack = {
            in(op::GETGLOBAL, 0), in(op::PUSHINT, operand_s(static_cast<int32_t>(attack_->animation))),
            in(op::PUSHINT, operand_s(1)), in(op::PUSHNUM, 0), in(op::PUSHNUM, 2), in(op::CALL, operand_ab(1, 0))};
        for (int32_t from : {0, attack_state}) {
            const int32_t to = from == 0 ? attack_state : 0;
            const std::vector<Instruction> rule = {
                in(op::GETGLOBAL, first), in(op::PUSHINT, operand_s(from)), in(op::PUSHSTRING, first + (from == 0 ? 2 : 3)),
                in(op::PUSHINT, operand_s(to)), in(op::PUSHNUM, 0), in(op::PUSHINT, operand_s(1)),
                in(op::CALL, operand_ab(1, 0)),
                in(op::GETGLOBAL, first + 1), in(op::PUSHINT, operand_s(from)), in(op::PUSHINT, operand_s(to)),
                in(op::PUSHINT, operand_s(0)), in(op::PUSHINT, operand_s(0)), in(op::PUSHINT, operand_s(0)),
                in(op::CALL, operand_ab(1, 0))};
            attack.insert(attack.end(), rule.begin(), rule.end());
        }
        program.insert(program.end(), attack.begin(), attack.end());
    }
    // Before the extra players are made from him, once (the handler runs
    // at each start of the machine, and the command multiplies the health
    // the hero has): the hero's health and maximum kHeroHealth times the
    // health of a new character, 1; every other value of the command as a
    // new character has it (0, no type record read). The global
    // "hero_valued" becomes 1 once it ran.
    Ref character_values = kNullRef, hero_valued = kNullRef;
    if (enemy_damage_) {
        character_values = b.string("CharValues");
        hero_valued = b.string("hero_valued");
        strings.insert(strings.end(), {character_values, hero_valued});
        const uint32_t command = static_cast<uint32_t>(strings.size() - 2), count = command + 1;
        std::vector<Instruction> give = {in(op::GETGLOBAL, command), in(op::PUSHSTRING, 2)};
        for (int32_t k = 2; k <= 8; k++)
            give.push_back(in(op::PUSHINT, operand_s(k == 4 ? static_cast<int32_t>(kHeroHealth) : 0)));
        give.insert(give.end(), {in(op::CALL, operand_ab(1, 0)), in(op::PUSHINT, operand_s(1)),
                                 in(op::SETGLOBAL, count)});
        program.insert(program.end(),
                       {in(op::GETGLOBAL, count), in(op::PUSHINT, operand_s(0)),
                        in(op::JMPNE, operand_s(static_cast<int32_t>(assemble(give, ops.lengths).size())))});
        program.insert(program.end(), give.begin(), give.end());
    }
    // The machine goes to the hero, then to every further actor the same way.
    program.insert(program.end(), {in(op::GETGLOBAL, 1), in(op::PUSHSTRING, 2), in(op::PUSHSTRING, 3),
                                   in(op::PUSHINT, operand_s(0)), in(op::CALL, operand_ab(1, 0))});
    // An actor's name is one string: the enemy's blow compares it.
    Ref enemy_name = kNullRef;
    for (size_t a = 1; a < actors.size(); a++) {
        strings.push_back(b.string(actors[a]));
        if (actors[a] == kEnemyName) enemy_name = strings.back();
        const uint32_t name = static_cast<uint32_t>(strings.size() - 1);
        program.insert(program.end(), {in(op::GETGLOBAL, 1), in(op::PUSHSTRING, name), in(op::PUSHSTRING, 3),
                                       in(op::PUSHINT, operand_s(0)), in(op::CALL, operand_ab(1, 0))});
    }
    program.push_back(in(op::END));
    const Ref handler = b.proto(assemble(program, ops.lengths), 1, enemy_damage_ ? 12 : 8);
    b.set_strings(handler, strings);
    b.set_numbers(handler, {1.0f, 0.0f, attack_ ? attack_->seconds : 0.0f});
    const Ref table = b.table(4);
    b.set_node(table, test_name_hash(event_name(kStartEvent)) & 3, Value::string(start),
               Value::function(b.script_closure(handler)));
    Ref def_attack = kNullRef, weapon_collision = kNullRef;
    if (attack_ || enemy_frames_run) {
        // ev_09(machine, who, state, 0, other): entering the attack,
        // DefAttackOn(who) and WeaponCollisionOn(who, who, damage, kind,
        // box type, radius), the character its own weapon. For the enemy's
        // frames alone the handler does nothing: the machine takes event 9
        // (the frames in a state) only with a handler of this name.
        std::vector<Instruction> entered;
        if (attack_) {
            def_attack = b.string("DefAttackOn");
            weapon_collision = b.string("WeaponCollisionOn");
            const std::vector<Instruction> blow = {
                in(op::GETGLOBAL, 0), in(op::GETLOCAL, 1), in(op::CALL, operand_ab(5, 0)),
                in(op::GETGLOBAL, 1), in(op::GETLOCAL, 1), in(op::GETLOCAL, 1),
                in(op::PUSHINT, operand_s(static_cast<int32_t>(kAttackDamage))),
                in(op::PUSHINT, operand_s(static_cast<int32_t>(kAttackKind))),
                in(op::PUSHINT, operand_s(static_cast<int32_t>(kAttackBoxType))), in(op::PUSHNUM, 0),
                in(op::CALL, operand_ab(5, 0))};
            entered = {in(op::GETLOCAL, 2), in(op::PUSHINT, operand_s(attack_state)),
                       in(op::JMPNE, operand_s(static_cast<int32_t>(assemble(blow, ops.lengths).size())))};
            entered.insert(entered.end(), blow.begin(), blow.end());
        }
        entered.push_back(in(op::END));
        const Ref on_state = b.proto(assemble(entered, ops.lengths), 5, 12);
        if (attack_) {
            b.set_strings(on_state, {def_attack, weapon_collision});
            b.set_numbers(on_state, {kAttackRadius});
        }
        const Ref state_name = b.string(event_name(kStateEvent));
        b.set_node(table, test_name_hash(event_name(kStateEvent)) & 3, Value::string(state_name),
                   Value::function(b.script_closure(on_state)));
    }
    // The enemy's frames, a global the blow's handler counts from 0.
    Ref order_target = kNullRef, enemy_frames = kNullRef, brain_target = kNullRef, damage = kNullRef;
    if (enemy_frames_run) {
        enemy_frames = b.string("enemy_frames");
        if (weapon_collision == kNullRef) weapon_collision = b.string("WeaponCollisionOn");
        order_target = b.string("OrderTarget");
        // ev_09_t(machine, who, state, ...), a frame in a state: the enemy
        // counts his frames ("enemy_frames"), on his kEnemyOrderFrame-th
        // runs OrderTarget(who, the player), and for the blow on every
        // later frame WeaponCollisionOn(who, who, damage, kind, box type,
        // radius); for the damage, on his kEnemyDamageFrame-th,
        // PostDamage(who, BrainTarget(who), kEnemyDamage).
        const std::vector<Instruction> order = {in(op::GETGLOBAL, 2), in(op::GETLOCAL, 1), in(op::PUSHSTRING, 3),
                                                in(op::CALL, operand_ab(5, 0))};
        std::vector<Instruction> swing = {
            in(op::GETGLOBAL, 4), in(op::ADDI, operand_s(1)), in(op::SETGLOBAL, 4), in(op::GETGLOBAL, 4),
            in(op::PUSHINT, operand_s(static_cast<int32_t>(kEnemyOrderFrame))),
            in(op::JMPNE, operand_s(static_cast<int32_t>(assemble(order, ops.lengths).size())))};
        swing.insert(swing.end(), order.begin(), order.end());
        const std::vector<Instruction> collision = {
            in(op::GETGLOBAL, 0), in(op::GETLOCAL, 1), in(op::GETLOCAL, 1),
            in(op::PUSHINT, operand_s(static_cast<int32_t>(kEnemyBlowDamage))),
            in(op::PUSHINT, operand_s(static_cast<int32_t>(kEnemyBlowKind))),
            in(op::PUSHINT, operand_s(static_cast<int32_t>(kEnemyBlowBoxType))), in(op::PUSHNUM, 0),
            in(op::CALL, operand_ab(5, 0))};
        const int32_t past_collision = static_cast<int32_t>(assemble(collision, ops.lengths).size());
        if (enemy_blow_) {
            swing.insert(swing.end(), {in(op::GETGLOBAL, 4),
                                       in(op::PUSHINT, operand_s(static_cast<int32_t>(kEnemyOrderFrame))),
                                       in(op::JMPLE, operand_s(past_collision))});
            swing.insert(swing.end(), collision.begin(), collision.end());
        }
        if (enemy_damage_) {
            // The query's one result is the command's second argument.
            const std::vector<Instruction> hurt = {
                in(op::GETGLOBAL, 5), in(op::GETLOCAL, 1), in(op::GETGLOBAL, 6), in(op::GETLOCAL, 1),
                in(op::CALL, operand_ab(7, 1)), in(op::PUSHINT, operand_s(static_cast<int32_t>(kEnemyDamage))),
                in(op::CALL, operand_ab(5, 0))};
            swing.insert(swing.end(),
                         {in(op::GETGLOBAL, 4), in(op::PUSHINT, operand_s(static_cast<int32_t>(kEnemyDamageFrame))),
                          in(op::JMPNE, operand_s(static_cast<int32_t>(assemble(hurt, ops.lengths).size())))});
            swing.insert(swing.end(), hurt.begin(), hurt.end());
            damage = b.string("PostDamage");
            brain_target = b.string("BrainTarget");
        }
        std::vector<Instruction> frame = {
            in(op::GETLOCAL, 1), in(op::PUSHSTRING, 1),
            in(op::JMPNE, operand_s(static_cast<int32_t>(assemble(swing, ops.lengths).size())))};
        frame.insert(frame.end(), swing.begin(), swing.end());
        frame.push_back(in(op::END));
        const Ref on_frame = b.proto(assemble(frame, ops.lengths), 5, 12);
        std::vector<Ref> frame_strings = {weapon_collision, enemy_name, order_target, b.string(kPlayerName),
                                          enemy_frames};
        if (enemy_damage_) frame_strings.insert(frame_strings.end(), {damage, brain_target});
        b.set_strings(on_frame, frame_strings);
        b.set_numbers(on_frame, {kEnemyBlowRadius});
        const Ref frame_name = b.string("ev_09_t");
        b.set_node(table, test_name_hash("ev_09_t") & 3, Value::string(frame_name),
                   Value::function(b.script_closure(on_frame)));
    }
    struct Global {
        std::string name;
        Ref key;
        Value value;
    };
    std::vector<Global> globals = {{machine, machine_name, Value::table(table)},
                                   {"AddState", add_state, Value::function(b.c_closure(kAddState))},
                                   {"SetAnimMachine", set_machine, Value::function(b.c_closure(kSetAnimMachine))}};
    if (walking != nullptr) {
        globals.push_back({"AddRule", strings[4], Value::function(b.c_closure(kAddRule))});
        globals.push_back({"Link", strings[7], Value::function(b.c_closure(kLink))});
    } else if (attack_) {
        globals.push_back({"AddRule", strings[4], Value::function(b.c_closure(kAddRule))});
        globals.push_back({"Link", strings[5], Value::function(b.c_closure(kLink))});
    }
    if (attack_) globals.push_back({"DefAttackOn", def_attack, Value::function(b.c_closure(kDefAttackOn))});
    if (attack_ || enemy_blow_)
        globals.push_back({"WeaponCollisionOn", weapon_collision, Value::function(b.c_closure(kWeaponCollisionOn))});
    if (enemy_frames_run) {
        globals.push_back({"OrderTarget", order_target, Value::function(b.c_closure(kOrderTarget))});
        globals.push_back({"enemy_frames", enemy_frames, Value::number(0.0f)});
    }
    if (enemy_damage_) {
        globals.push_back({"CharValues", character_values, Value::function(b.c_closure(kCharacterValues))});
        globals.push_back({"hero_valued", hero_valued, Value::number(0.0f)});
        globals.push_back({"PostDamage", damage, Value::function(b.c_closure(kPostDamage))});
        globals.push_back({"BrainTarget", brain_target, Value::function(b.c_closure(kTargetQuery))});
    }
    // The names fall in different main nodes of the 16.
    for (const auto& g : globals) b.set_node(b.globals(), test_name_hash(g.name) & 15, Value::string(g.key), g.value);
    b.relocatable(kScriptScratch);
    std::string bytes(b.relocatable_bytes(), '\0');
    for (uint32_t i = 0; i < bytes.size(); i++) bytes[i] = static_cast<char>(rd8(kScriptScratch + i));
    std::string gives;
    for (const std::string& a : actors) gives += " and SetAnimMachine(\"" + a + "\", \"" + machine + "\", 0)";
    open_data_.push_back("the level's script image (chunk type 400, key 0): globals \"" + machine +
                         "\" (a table whose handler \"ev_07\" runs AddState(" + std::to_string(standing_animation) +
                         ", 1, 1.0, 0.0)" + gives +
                         "), \"AddState\" and \"SetAnimMachine\" bound to the commands 0x000A0630 and 0x000A0F30");
    if (walking != nullptr)
        open_data_.push_back("the script's walking state: AddState(" + std::to_string(walking->animation) +
                             ", 1, 1.0, 0.0) and the rules AddRule(0, \"" + walking->start + "\", 1, 1.0, 1) and "
                             "AddRule(1, \"" + walking->stop + "\", 0, 1.0, 1), Link(0, 1, 0, 0, 0) and Link(1, 0, 0, 0, 0) "
                             "before SetAnimMachine, \"AddRule\" and \"Link\" bound to the commands 0x000A0B10 and "
                             "0x000A08F0");
    if (attack_) {
        told("the script's attack state");
        open_data_.push_back("the script's attack state: AddState(" + std::to_string(attack_->animation) + ", 1, 1.0, " +
                             std::to_string(attack_->seconds) + ") as state " + std::to_string(attack_state) +
                             ", AddRule(0, \"" + attack_->start + "\", " + std::to_string(attack_state) +
                             ", 1.0, 1), AddRule(" + std::to_string(attack_state) + ", \"" + attack_->stop +
                             "\", 0, 1.0, 1) and their Links without a blend; the machine's handler \"ev_09\" (event "
                             "9, phase 0) entering it runs DefAttackOn(who) and WeaponCollisionOn(who, who, " +
                             std::to_string(kAttackDamage) + ", " + std::to_string(kAttackKind) + ", " +
                             std::to_string(kAttackBoxType) + ", " + std::to_string(kAttackRadius) +
                             "), bound to 0x000A5BE0 and 0x000AA540; event 9's names (0x001B11D4) \"ev_09\", "
                             "\"ev_09_l\", \"ev_09_t\" and its argument variant (byte 0x0009EED9) the second, "
                             "0x0009ECBE (0x0009EEAC)");
    }
    return bytes;
}

void PlantedGame::plant_enemy_damage() {
    enemy_damage_ = true;
    write_level_script();
    ImageTexts(image_).bytes(kPlayerNameText, std::string(kPlayerName));
    for (uint32_t d = 0; d < 3; d++) plant_float(kDamageFactors + 4 * d, kDamageFactor[d]);
    const uint32_t index_word = kMessageTypeIndex + (kDamageMessage & ~3u), shift = 8 * (kDamageMessage & 3);
    plant(index_word, (word(index_word) & ~(0xFFu << shift)) | kNothingCase << shift);
    open_data_.push_back("the enemy's damage: the player's name (0x0017AC3C) \"" + std::string(kPlayerName) +
                         "\"; the machine's handler \"ev_09\" (doing nothing for it) and \"ev_09_t\" (a frame in "
                         "a state): for the enemy it counts the global \"enemy_frames\", on frame " +
                         std::to_string(kEnemyOrderFrame) + " runs OrderTarget(who, \"" + kPlayerName +
                         "\") (0x000A4960) and on frame " + std::to_string(kEnemyDamageFrame) +
                         " PostDamage(who, BrainTarget(who), " + std::to_string(kEnemyDamage) +
                         "), bound to the damage message command 0x000A4DC0 and the target query 0x000AAF20; the "
                         "character handler's type index (0x00085E10) type 54 to case 13 (nothing); the machine's "
                         "start handler \"ev_07\" first runs, once, CharValues(\"" + machine_actors_.front() +
                         "\", 0, 0, " + std::to_string(kHeroHealth) + ", 0, 0, 0, 0) (0x000A9E80); the level "
                         "state's factor A of difficulties 0 to 2 (0x001BB2B8) " + std::to_string(kDamageFactor[0]) +
                         ", " + std::to_string(kDamageFactor[1]) + ", " + std::to_string(kDamageFactor[2]));
}

void PlantedGame::plant_short_command_call() {
    short_command_call_ = true;
    write_level_script();
    open_data_.push_back("the machine's start handler \"ev_07\" first calls AddState with the standing "
                         "animation, 1 and 1.0, one argument short; none of the error report's texts (0x0017ABE8, "
                         "0x0017A620, the traceback's 0x0017A404 to 0x0017A474, the type names 0x0017AC50) is "
                         "planted");
}

void PlantedGame::plant_rule_language() {
    if (rule_language_) return;
    rule_language_ = true;
    GuestMemory scratch;
    plant_rule_code_tables();
    for (const RuleTableSpan& span : kRuleTableSpans)
        for (uint32_t at = span.at; at < span.at + span.bytes; at += 4) plant(at, rd32(at));
    ImageTexts texts(image_);
    for (uint32_t n = 0; n < actors::rule_tables::kNameCount; n++) {
        const std::string name = n == kStopInput ? "STOP" : n == kRunInput ? "RUN" : "INPUT_" + std::to_string(n);
        texts.bytes(kInputNameTexts + kInputNameBytes * n, name);
        plant(actors::rule_tables::kNames + 4 * n, kInputNameTexts + kInputNameBytes * n);
    }
    open_data_.push_back("the transition rules' code tables (0x000C8740 to 0x000C87A4, 0x000C8328, 0x000C85A4, "
                         "0x000C868C, 0x000C8888) as the actor tests plant them, permuted; the input ids' names "
                         "(0x0019C6F8) \"STOP\" for 9, \"RUN\" for 25 and \"INPUT_n\" for the others, in the text "
                         "area at 0x001F5000");
}

}  // namespace vavodo_game_test
