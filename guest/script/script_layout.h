// The interpreter's records in guest memory and the script host's globals.
// Level files store these records ready-made inside a script image, so the
// offsets are a file format as much as a memory layout.
#pragma once
#include <cstdint>

namespace script {

// Value tags.
const int32_t kTagNone = -1;  // no value (interface functions only; never stored)
const int32_t kTagUserdata = 0, kTagNil = 1, kTagNumber = 2, kTagString = 3;
const int32_t kTagTable = 4, kTagFunction = 5, kTagMark = 6;

// ScriptValue (8 bytes): tag word, then a float or a guest address.
struct ScriptValue {
    static const uint32_t kTag = 0, kPayload = 4, kSize = 8;
};

// ScriptString: 20-byte header, then the NUL-terminated characters.
struct ScriptString {
    static const uint32_t kHash = 0, kLength = 8, kChain = 12, kChars = 20;
};

// ScriptTable (24 bytes).
struct ScriptTable {
    static const uint32_t kNodes = 0, kTagWord = 4, kSize = 8, kFirstFree = 12, kNext = 16, kMark = 20;
    static const uint32_t kBytes = 24;
};

// ScriptNode (20 bytes): key value, value, next node of the chain.
struct ScriptNode {
    static const uint32_t kKey = 0, kValue = 8, kNext = 16, kBytes = 20;
};

// ScriptClosure: the function word (C code address or ScriptProto), the
// 16-bit is-C flag.
struct ScriptClosure {
    static const uint32_t kFunction = 0, kIsC = 12;
    static const uint32_t kBytes = 14;  // up to the flag
};

// ScriptProto: the fields the interpreter reads.
struct ScriptProto {
    static const uint32_t kNumbers = 0, kStrings = 8, kCode = 24;
    static const uint32_t kParams = 32, kVarargs = 34, kMaxStack = 36;  // 16-bit signed
    static const uint32_t kLineInfo = 44, kLocalCount = 52, kLocals = 56;
    static const uint32_t kLineDefined = 60, kSource = 64;
    static const uint32_t kBytes = 68;  // up to the last field read
};

// ScriptLocalVar (12 bytes): name, first active instruction, end (exclusive).
struct ScriptLocalVar {
    static const uint32_t kName = 0, kStart = 4, kEnd = 8, kBytes = 12;
};

// ScriptCallInfo (20 bytes), on the guest stack for the length of a call.
struct ScriptCallInfo {
    static const uint32_t kClosure = 0, kPc = 4, kLastTraced = 8, kLine = 12, kLineIndex = 16;
    static const uint32_t kBytes = 20;
};

// ScriptDebugInfo (60 bytes): what a hook and the debug descriptions see.
struct ScriptDebugInfo {
    static const uint32_t kEvent = 0, kLine = 4, kName = 8, kNameKind = 12, kLineDefined = 20, kWhat = 24;
    static const uint32_t kSource = 28, kShortSource = 32, kFunctionSlot = 56, kBytes = 60;
};

// ScriptRecoveryPoint (72 bytes): the guest jump buffer, the previous point,
// the status (0 none, 1 run error, 5 error while reporting an overflow).
struct ScriptRecoveryPoint {
    static const uint32_t kJumpBuffer = 0, kPrevious = 64, kStatus = 68, kBytes = 72;
};

// ScriptState: the first record of a state image.
struct ScriptState {
    static const uint32_t kTop = 0, kStack = 4, kStackLast = 8, kStackSize = 12, kCBase = 16;
    static const uint32_t kRecovery = 20, kCFunctionCount = 24, kCFunctions = 28, kProtos = 32;
    static const uint32_t kTables = 40, kBuckets = 44, kBucketArray = 52, kGlobals = 56;
    static const uint32_t kTableBytes = 60, kCallHook = 64, kLineHook = 68, kHooksAllowed = 72;
    static const uint32_t kBytes = 76;  // the fields this system uses
};

// ScriptCFunction (40 bytes): the command's name, then its handler.
struct ScriptCFunction {
    static const uint32_t kName = 0, kHandler = 36, kBytes = 40;
};

// Game image data.
const uint32_t g_script_cfunctions = 0x001755E0;  // 500 records
const uint32_t kScriptCFunctionCount = 500;
const uint32_t g_script_nil_object = 0x0017AC48;  // never written
const uint32_t g_script_type_names = 0x0017AC50;  // six text addresses, tags 0..5
const uint32_t g_script_no_value_name = 0x0017A710;
const uint32_t g_script_opcode_sizes = 0x001B11F8;     // one dword per opcode
const uint32_t g_script_opcode_handlers = 0x000B5D6C;  // the VM's handler address per opcode
const uint32_t kScriptCallHandlers[3] = {0x000B553F, 0x000B57E0, 0x000B5D3C};  // the three call forms
const uint32_t g_script_no_name_text = 0x001718FC;  // the empty text: no name, no object
const uint32_t kObjectScriptName = 24;  // a game object's script name (text address)

// Script host globals.
const uint32_t g_script_state = 0x0043B438;
const uint32_t g_script_self = 0x0043B4A4;
const uint32_t g_script_dispatch_count = 0x0043B490;
const uint32_t g_script_instruction_count = 0x0043BA58;
const uint32_t g_script_c_calls = 0x0043B480;
const uint32_t g_script_l_calls = 0x0043B484;
const uint32_t g_script_instruction_rate = 0x0043B488;
const uint32_t g_script_c_call_rate = 0x0043B48C;
const uint32_t g_script_error_reports = 0x0043B494;   // byte
const uint32_t g_script_hooks_installed = 0x0043B495; // byte
const uint32_t g_script_call_depth = 0x0043B49C;
const uint32_t g_script_debug = 0x0043B4A0;           // byte
const uint32_t g_script_breakpoints = 0x0043B440;     // 16 words
const uint32_t kScriptBreakpointCount = 16;
const uint32_t g_script_run_flag = 0x001B1168;        // byte
const uint32_t g_script_step_depth = 0x001B116C;
const uint32_t g_script_first_reset = 0x001B11EC;     // byte
const uint32_t g_script_event_names = 0x001B1170;     // 25 words
const uint32_t g_script_event9_names = 0x001B11D4;    // 3 words
const uint32_t g_script_event10_names = 0x001B11E0;   // 3 words
const uint32_t g_script_error_buffers = 0x0043B4C8;   // 4 x 256 bytes
const uint32_t kScriptErrorBufferBytes = 256, kScriptErrorBufferCount = 4;
const uint32_t g_script_error_buffer_count = 0x0043B8C8;

}  // namespace script
