/*
 * Builds a synthetic game image around a table of kernel import slots, binds it to the kernel and
 * lets a test divert single slots. ImportSlotTable keeps its rows sorted and turns them into
 * ordinals, system_library_image places those in an image, and BoundImports lays the image out and
 * runs the kernel's binding over it. SlotFake then replaces one bound word in guest memory and
 * puts it back when it ends. All of this works on the kernel's global state and on
 * g_xbox_mem_offset, so the order of resets, layout, binding and teardown matters.
 */
#include "support/import_slots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "kernel/bridge_table.h"
#include "kernel/guest_threads.h"
#include "kernel/handles.h"
#include "kernel/kernel_binding.h"
#include "kernel/named_objects.h"
#include "runtime/guest_heap.h"
#include "runtime/dispatch.h"
#include "runtime/supported_release.h"
#include "runtime/guest_memory.h"
#include "support/page_zero.h"

namespace vavodo_test {

namespace {

// A data export: binding writes an address into the slot and nothing calls it.
const char kFiller[] = "KeTimeIncrement";

// Entries without a name are passed over. An unknown name fails the test but does not stop it, and
// the 0 returned would end the import table early.
uint32_t ordinal_of(const std::string& name) {
    for (const kernel_export& e : g_kernel_exports)
        if (e.name && name == e.name) return e.ordinal;
    ADD_FAILURE() << "the kernel has no export named " << name;
    return 0;
}

}  // namespace

// The addresses have gaps, such as 0x0016FFAC and 0x0016FFEC; ordinals() puts the filler there.
ImportSlotTable ImportSlotTable::system_library() {
    static const struct {
        uint32_t slot;
        const char* service;
    } kRows[] = {
        {0x0016FFA0, "RtlLeaveCriticalSection"},      {0x0016FFA4, "RtlEnterCriticalSection"},
        {0x0016FFA8, "RtlInitializeCriticalSection"}, {0x0016FFB0, "MmAllocateContiguousMemoryEx"},
        {0x0016FFB8, "MmSetAddressProtect"},          {0x0016FFBC, "MmFreeContiguousMemory"},
        {0x0016FFC0, "MmQueryAddressProtect"},        {0x0016FFC4, "KeQuerySystemTime"},
        {0x0016FFC8, "MmPersistContiguousMemory"},    {0x0016FFCC, "MmAllocateContiguousMemory"},
        {0x0016FFD0, "LaunchDataPage"},               {0x0016FFD4, "RtlNtStatusToDosError"},
        {0x0016FFD8, "HalReturnToFirmware"},          {0x0016FFDC, "NtClose"},
        {0x0016FFE0, "NtQuerySymbolicLinkObject"},    {0x0016FFE4, "NtOpenSymbolicLinkObject"},
        {0x0016FFE8, "NtCreateEvent"},                {0x0016FFF0, "RtlInitAnsiString"},
        {0x0016FFF4, "NtSetEvent"},                   {0x0016FFF8, "NtClearEvent"},
        {0x0016FFFC, "NtCreateMutant"},               {0x00170000, "NtReleaseMutant"},
        {0x00170004, "NtWaitForSingleObjectEx"},      {0x00170008, "NtWaitForMultipleObjectsEx"},
        {0x0017000C, "KeDelayExecutionThread"},       {0x00170010, "RtlTimeToTimeFields"},
        {0x00170014, "KeTickCount"},                  {0x00170018, "RtlTimeFieldsToTime"},
        {0x0017001C, "NtAllocateVirtualMemory"},      {0x00170020, "NtFreeVirtualMemory"},
        {0x00170024, "NtQueryVirtualMemory"},         {0x00170028, "MmQueryStatistics"},
        {0x0017002C, "NtWaitForSingleObject"},        {0x00170030, "NtReadFile"},
        {0x00170034, "NtWriteFile"},                  {0x00170038, "NtSetInformationFile"},
        {0x0017003C, "NtQueryInformationFile"},       {0x00170040, "NtQueryVolumeInformationFile"},
        {0x00170044, "NtFlushBuffersFile"},           {0x00170048, "NtFsControlFile"},
        {0x0017004C, "NtDeviceIoControlFile"},        {0x00170050, "NtCreateFile"},
        {0x00170054, "NtOpenFile"},                   {0x00170058, "RtlEqualString"},
        {0x0017005C, "XeLoadSection"},                {0x00170060, "XeUnloadSection"},
        {0x00170064, "ObfDereferenceObject"},         {0x00170068, "KeSetBasePriorityThread"},
        {0x0017006C, "ObReferenceObjectByHandle"},    {0x00170070, "PsThreadObjectType"},
        {0x00170074, "NtResumeThread"},               {0x00170078, "RtlRaiseException"},
        {0x0017007C, "PsTerminateSystemThread"},      {0x00170080, "PsCreateSystemThreadEx"},
        {0x0017008C, "HalDiskCachePartitionCount"},   {0x00170090, "IoCreateSymbolicLink"},
        {0x00170094, "IoDeleteSymbolicLink"},         {0x00170098, "ExQueryNonVolatileSetting"},
        {0x0017009C, "HalBootSMCVideoMode"},          {0x001700A0, "XcSHAUpdate"},
        {0x001700A4, "XcSHAInit"},                    {0x001700A8, "XcSHAFinal"},
        {0x001700AC, "XboxHDKey"},                    {0x001700B0, "XboxSignatureKey"},
        {0x001700B4, "XboxAlternateSignatureKeys"},   {0x001700C8, "KeInitializeTimerEx"},
        {0x001700CC, "KeInitializeDpc"},              {0x001700D4, "NtQueryDirectoryFile"},
        {0x001700D8, "KeSetTimer"},                   {0x001700E0, "XboxHardwareInfo"},
        {0x001700E8, "RtlFillMemoryUlong"},           {0x00170100, "XboxKrnlVersion"},
        {0x00170104, "HalInitiateShutdown"},
    };
    ImportSlotTable t;
    for (const auto& r : kRows) t.add(r.slot, r.service);
    return t;
}

ImportSlotTable ImportSlotTable::guest_libraries() {
    static const struct {
        uint32_t slot;
        const char* service;
    } kRows[] = {
        {0x0016FFB4, "MmQueryAllocationSize"},   {0x00170084, "KfLowerIrql"},
        {0x001700C0, "KeSetEvent"},              {0x001700C4, "KeWaitForSingleObject"},
        {0x001700DC, "KeCancelTimer"},           {0x001700E4, "ExFreePool"},
        {0x00170108, "HalGetInterruptVector"},   {0x0017010C, "KfRaiseIrql"},
        {0x00170110, "HalRegisterShutdownNotification"},
        {0x00170114, "KeConnectInterrupt"},      {0x00170118, "KeInitializeInterrupt"},
        {0x0017011C, "KeStallExecutionProcessor"},
        {0x00170120, "MmGetPhysicalAddress"},    {0x00170124, "MmLockUnlockBufferPages"},
        {0x00170128, "KeInsertQueueDpc"},        {0x00170130, "AvGetSavedDataAddress"},
        {0x00170134, "AvSendTVEncoderOption"},   {0x00170138, "AvSetDisplayMode"},
        {0x0017013C, "AvSetSavedDataAddress"},
        {0x00170140, "HalReadWritePCISpace"},    {0x00170144, "KeDisconnectInterrupt"},
        {0x0017014C, "MmClaimGpuInstanceMemory"},
        {0x00170150, "KeSaveFloatingPointState"},
        {0x00170154, "KeRestoreFloatingPointState"},
        {0x00170158, "ExQueryPoolBlockSize"},    {0x0017015C, "ExAllocatePoolWithTag"},
        {0x00170160, "KeRemoveQueueDpc"},        {0x00170164, "KeSynchronizeExecution"},
    };
    // Some of the rows above fall into gaps of the system library's table, such as 0x0016FFB4;
    // add() sorts them in, so they need not lie behind it.
    ImportSlotTable t = system_library();
    for (const auto& r : kRows) t.add(r.slot, r.service);
    return t;
}

ImportSlotTable& ImportSlotTable::add(uint32_t slot, const std::string& service) {
    // A bad slot is reported and dropped, because ordinals() turns (slot - kFirstSlot) / 4 into an
    // index and an address below the table would wrap around.
    if (slot < kFirstSlot || slot % 4 != 0) {
        ADD_FAILURE() << "import slot 0x" << std::hex << slot << " is not a slot of the table";
        return *this;
    }
    // Finds the first row at or behind the slot. An equal address gets the new service, so a later
    // add() overrides an earlier one; otherwise the row goes in just before it, which keeps the
    // order that end() relies on.
    auto at = std::find_if(rows_.begin(), rows_.end(), [slot](const Row& r) { return r.slot >= slot; });
    if (at != rows_.end() && at->slot == slot)
        at->service = service;
    else
        rows_.insert(at, {slot, service});
    return *this;
}

std::vector<uint32_t> ImportSlotTable::ordinals() const {
    // One entry per word up to the last row: the system library's table ends at 0x00170108, which
    // gives 0x168 / 4 = 90 entries.
    std::vector<uint32_t> out((end() - kFirstSlot) / 4, 0);
    const uint32_t filler = ordinal_of(kFiller);
    std::fill(out.begin(), out.end(), filler);
    for (const Row& r : rows_) out[(r.slot - kFirstSlot) / 4] = ordinal_of(r.service);
    return out;
}

uint32_t ImportSlotTable::end() const {
    // Takes the last row as the highest slot, which holds only while rows_ is sorted.
    return rows_.empty() ? kFirstSlot : rows_.back().slot + 4;
}

XbeBuilder system_library_image(const ImportSlotTable& slots) {
    const uint32_t certificate = 0xE00;  // file offset inside the header's first page
    std::vector<uint8_t> tls(19);
    // Distinct bytes, 0xA0 to 0xB2, so a test can tell a copied template from zero fill and notice
    // a shifted copy.
    for (size_t i = 0; i < tls.size(); i++) tls[i] = static_cast<uint8_t>(0xA0 + i);
    XbeBuilder b;
    b.section(".text", 0x00011000, ImportSlotTable::kFirstSlot - 0x00011000, std::vector<uint8_t>(256, 0xCC), true);
    b.section(".rdata", ImportSlotTable::kFirstSlot, 0x001D8000 - ImportSlotTable::kFirstSlot,
              std::vector<uint8_t>(0x200, 0));
    b.section(".data", 0x001D8000, 0x008E0000 - 0x001D8000);
    b.poke32(0x001E0000, 0);  // the template's home lies in .data's raw bytes
    // Packs the template into little-endian words, the first being 0xA3A2A1A0. The 19 bytes need
    // five words; the last holds three bytes and a zero on top.
    for (size_t i = 0; i < tls.size(); i += 4) {
        uint32_t w = 0;
        for (size_t k = 0; k < 4 && i + k < tls.size(); k++) w |= uint32_t{tls[i + k]} << (8 * k);
        b.poke32(0x001E0000 + static_cast<uint32_t>(i), w);
    }
    // The start-up refuses a table shorter than the one the game calls
    // through, and an image without the code above .data.
    std::vector<uint32_t> ordinals = slots.ordinals();
    // Padded with the filler's ordinal rather than 0, since a zero word would end the table at the
    // old length. A longer table stays as it is.
    if (ordinals.size() < supported_release::kImportSlotsUsed)
        ordinals.resize(supported_release::kImportSlotsUsed, ordinal_of(kFiller));
    b.kernel_thunks(ImportSlotTable::kFirstSlot, ordinals);
    b.section(".code_hi", 0x008E0000, 0x008F1000 - 0x008E0000);
    b.tls(0x00184EDC, 0x001E0000, 0x001E0000 + static_cast<uint32_t>(tls.size()), 0x21);
    // The word lies 8 bytes into the directory at 0x00184EDC.
    b.poke32(0x00184EE4, 0x008D69B8);  // the TLS directory's index variable
    // The header field holds a guest address, hence the added base, while field32 itself takes
    // offsets into the header.
    b.field32(0x118, XbeBuilder::kBase + certificate);
    b.field32(certificate, 0x1D0);
    b.field32(certificate + 8, 0x4D530064);  // title id
    b.field32(0x124, 0);                     // initialisation flags
    b.field32(0x130, 0x00010000);            // default stack size
    b.field32(0x134, 0x00100000);            // heap reserve
    b.field32(0x138, 0x00001000);            // heap commit
    return b;
}

BoundImports::BoundImports(const ImportSlotTable& slots) : BoundImports(slots, system_library_image(slots)) {}

// The slots are not read here: the image passed in must already contain the table. The window's
// offset is saved in the initialiser list, before the layout can change it.
BoundImports::BoundImports(const ImportSlotTable& slots, const XbeBuilder& image)
    : saved_offset_(g_xbox_mem_offset), layout_(nullptr) {
    (void)slots;
    // The loader records the table for the binding: forget the last one first.
    xbox_kernel_reset_for_tests();
    // Created in the body and held by pointer because the kernel reset above has to come first; a
    // direct member would be laid out before it.
    layout_ = new GuestLayout(image);
    if (layout_->result() != 1) ADD_FAILURE() << "the system library image did not lay out:\n" << layout_->log();
    // The laid-out window stands in for the fixture's: its page 0 traps as
    // well, so a lost null check faults instead of reading zeros.
    trap_page_zero(true);
    bind();
}

// Clears threads, handles, named objects and the heap before the bridge starts, so nothing from an
// earlier test carries over into the new binding.
void BoundImports::bind() {
    guest_threads_reset_for_tests();
    handle_table_reset_for_tests();
    named_objects_reset_for_tests();
    xbox_HeapReset();
    // The binding's output is thrown away. gtest allows only one capture of standard error at a
    // time, so the layout's own capture must be over by now.
    testing::internal::CaptureStderr();
    xbox_kernel_bridge_init();
    testing::internal::GetCapturedStderr();
}

BoundImports::~BoundImports() {
    delete layout_;
    xbox_kernel_reset_for_tests();
    // Restored last, so that nothing the teardown does to the offset outlives this object.
    g_xbox_mem_offset = saved_offset_;
}

uint32_t BoundImports::bound(uint32_t slot) const {
    // Reads the live word, so while a SlotFake holds the slot this gives the fake's code address,
    // not the service's.
    return rd32(slot);
}

// The slot must already be bound, because its present word is saved as the one to call and to
// restore. Each slot gets its own address: 0x0016FFE8 lies 0x48 into the table and maps to
// 0x00011048.
SlotFake::SlotFake(uint32_t slot, uint32_t pops) : FakeFn(code_for(slot), pops), slot_(slot), bound_(rd32(slot)) {
    wr32(slot, code_for(slot));
}

void SlotFake::pass_on(const FakeCall& call) {
    const uint32_t esp = g_esp;
    // Pushed from last to first, so the first argument ends up nearest the top of the stack, where
    // the service expects it.
    for (size_t k = call.args.size(); k-- > 0;) vavodo_push32(call.args[k]);
    // Calls the saved word directly; going through the slot would reach this fake again.
    vavodo_icall(bound_, 0x00012345);
    // Puts the stack back however many bytes the service popped, because the fake does its own
    // pops once the body returns.
    g_esp = esp;
}

// Declared after its BoundImports, a fake ends first, while the window is still there to take the
// word back. The offset is tested before rd32, which needs a window to read from.
SlotFake::~SlotFake() {
    // Only while the slot still holds this fake (the window may be gone).
    if (g_xbox_mem_offset && rd32(slot_) == code_for(slot_)) wr32(slot_, bound_);
}

}  // namespace vavodo_test
