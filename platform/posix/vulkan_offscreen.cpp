// The test-only Vulkan renderer (see vulkan_offscreen.h). Every draw makes
// its own objects and frees them before it returns: simple, and a failing
// draw leaves nothing behind for the next one. Only pipelines outlive a draw
// (see Pipeline).
#include "platform/vulkan_offscreen.h"

#include <vulkan/vulkan.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>

namespace {

// In nanoseconds this is 120000000000, which does not fit in 32 bits, hence the ull.
constexpr uint64_t kFenceWaitNs = 120ull * 1000 * 1000 * 1000;  // a hung driver is an error, not a hang

// A zeroed create-info record of type `type`.
template <class T>
T made(VkStructureType type) {
    // Zeroing also leaves pNext null and the flags 0, so callers set just the fields that differ
    // from that.
    T x{};
    x.sType = type;
    return x;
}

// The number is the raw VkResult, so a message reads like "vkCreateDevice failed (-3)".
std::string failed(const char* what, VkResult r) { return std::string(what) + " failed (" + std::to_string(r) + ")"; }

// Calls run in reverse order of registration when the scope ends.
class Cleanup {
public:
    // Reverse order takes dependents down first: a view goes before its image, and a buffer view
    // before its buffer.
    ~Cleanup() {
        for (auto it = steps_.rbegin(); it != steps_.rend(); ++it) (*it)();
    }
    // A step is registered right after its object is made, so an early return frees exactly what
    // exists by then. Steps run when the scope is ending and should capture handles by value, not
    // references to locals declared after the Cleanup.
    void add(std::function<void()> step) { steps_.push_back(std::move(step)); }

private:
    std::vector<std::function<void()>> steps_;
};

// Opened once, then used for any number of draws. The queue, the command pool and the pipeline
// list are shared between draws without a lock, and Vulkan wants the first two used by one thread
// at a time, so draws on one object must not overlap.
class Offscreen final : public plat_vk_offscreen {
public:
    // Also runs after an open that failed halfway, so each handle is tested first. The device has
    // to be idle before its objects go, and those must go before the device, as the device must
    // before the instance.
    ~Offscreen() override {
        if (device_) {
            vkDeviceWaitIdle(device_);
            for (Pipeline& p : pipelines_) destroy(p);
            if (pool_) vkDestroyCommandPool(device_, pool_, nullptr);
            vkDestroyDevice(device_, nullptr);
        }
        if (instance_) vkDestroyInstance(instance_, nullptr);
    }

    bool open(std::string* error);
    const std::string& device_name() const override { return name_; }
    bool draw_points(const plat_vk_points& d, std::vector<float>* pixels, std::string* error) override;

private:
    bool memory_type(uint32_t bits, VkMemoryPropertyFlags want, uint32_t* index) const;
    bool buffer(VkDeviceSize size, VkBufferUsageFlags usage, const void* data, Cleanup& c, VkBuffer* out,
                VkDeviceMemory* memory, std::string* error);
    bool image(uint32_t w, uint32_t h, VkFormat format, VkImageUsageFlags usage, Cleanup& c, VkImage* out,
               VkImageView* view, std::string* error);
    // A pipeline with what it was made from. Drivers compile shaders when a
    // pipeline is made, so the last few are kept for draws of the same key
    // (the shaders, entry points, vertex layout, topology and bindings).
    struct Pipeline {
        // The raw bytes pipeline_for compares; equal keys mean the stored objects can be used
        // again as they are.
        std::string key;
        VkDescriptorSetLayout set_layout = VK_NULL_HANDLE;
        VkRenderPass pass = VK_NULL_HANDLE;
        VkPipelineLayout layout = VK_NULL_HANDLE;
        VkShaderModule vs = VK_NULL_HANDLE, fs = VK_NULL_HANDLE;
        VkPipeline pipeline = VK_NULL_HANDLE;
    };
    static constexpr size_t kPipelinesKept = 4;
    // The pointer returned leads into pipelines_, which the next call may reorder or shorten, so
    // it must not be kept beyond the draw that asked for it.
    const Pipeline* pipeline_for(const plat_vk_points& d, const std::vector<VkDescriptorSetLayoutBinding>& bindings,
                                 std::string* error);
    bool make_pipeline(const plat_vk_points& d, const std::vector<VkDescriptorSetLayoutBinding>& bindings, Pipeline* p,
                       std::string* error);
    void destroy(Pipeline& p);

    VkInstance instance_ = VK_NULL_HANDLE;
    VkPhysicalDevice physical_ = VK_NULL_HANDLE;
    VkDevice device_ = VK_NULL_HANDLE;
    VkQueue queue_ = VK_NULL_HANDLE;
    VkCommandPool pool_ = VK_NULL_HANDLE;
    uint32_t family_ = 0;
    VkPhysicalDeviceMemoryProperties memory_{};
    std::string name_;
    std::vector<Pipeline> pipelines_;  // the most recently used last
};

// Builds instance, device, queue and command pool in that order. On failure it returns false with
// what was made still in the members, for the destructor to free.
bool Offscreen::open(std::string* error) {
    auto app = made<VkApplicationInfo>(VK_STRUCTURE_TYPE_APPLICATION_INFO);
    app.pApplicationName = "vavodo shader tests";
    app.apiVersion = VK_API_VERSION_1_1;
    auto ii = made<VkInstanceCreateInfo>(VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO);
    ii.pApplicationInfo = &app;
    VkResult r = vkCreateInstance(&ii, nullptr, &instance_);
    if (r != VK_SUCCESS) {
        *error = failed("vkCreateInstance", r);
        return false;
    }
    uint32_t n = 0;
    // The first call, with no array, gives the count; the second fills an array of that size.
    vkEnumeratePhysicalDevices(instance_, &n, nullptr);
    std::vector<VkPhysicalDevice> devices(n);
    if (n) vkEnumeratePhysicalDevices(instance_, &n, devices.data());
    for (VkPhysicalDevice p : devices) {
        VkPhysicalDeviceProperties props;
        vkGetPhysicalDeviceProperties(p, &props);
        // A graphics card is passed over even when it is listed first, so the driver that draws
        // runs on the processor.
        if (props.deviceType != VK_PHYSICAL_DEVICE_TYPE_CPU) continue;
        uint32_t nf = 0;
        vkGetPhysicalDeviceQueueFamilyProperties(p, &nf, nullptr);
        std::vector<VkQueueFamilyProperties> families(nf);
        vkGetPhysicalDeviceQueueFamilyProperties(p, &nf, families.data());
        // The first family that can draw is enough: Vulkan lets a graphics queue do transfers too,
        // so one queue carries the uploads, the draw and the readback. The break leaves this loop,
        // and the test on physical_ after it leaves the outer one.
        for (uint32_t f = 0; f < nf; f++)
            if (families[f].queueFlags & VK_QUEUE_GRAPHICS_BIT) {
                physical_ = p;
                family_ = f;
                name_ = props.deviceName;
                break;
            }
        if (physical_) break;
    }
    if (!physical_) {
        *error = "no processor-only Vulkan device among " + std::to_string(n) + " devices";
        return false;
    }
    // The table does not change for a device, so it is read once and memory_type searches the
    // copy.
    vkGetPhysicalDeviceMemoryProperties(physical_, &memory_);
    const float priority = 1.0f;
    auto qi = made<VkDeviceQueueCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO);
    qi.queueFamilyIndex = family_;
    qi.queueCount = 1;
    qi.pQueuePriorities = &priority;
    auto di = made<VkDeviceCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO);
    di.queueCreateInfoCount = 1;
    di.pQueueCreateInfos = &qi;
    r = vkCreateDevice(physical_, &di, nullptr, &device_);
    if (r != VK_SUCCESS) {
        *error = failed("vkCreateDevice", r);
        return false;
    }
    vkGetDeviceQueue(device_, family_, 0, &queue_);
    auto pi = made<VkCommandPoolCreateInfo>(VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO);
    pi.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    pi.queueFamilyIndex = family_;
    r = vkCreateCommandPool(device_, &pi, nullptr, &pool_);
    if (r != VK_SUCCESS) {
        *error = failed("vkCreateCommandPool", r);
        return false;
    }
    return true;
}

// Finds the first type that the resource allows (bit i of bits) and that has all the wanted
// properties. With bits = 0b0110, type 0 is skipped; type 1 is taken if it has them, otherwise
// type 2. A want of 0 takes the first allowed type.
bool Offscreen::memory_type(uint32_t bits, VkMemoryPropertyFlags want, uint32_t* index) const {
    for (uint32_t i = 0; i < memory_.memoryTypeCount; i++)
        if ((bits & (1u << i)) && (memory_.memoryTypes[i].propertyFlags & want) == want) {
            *index = i;
            return true;
        }
    return false;
}

// Makes a buffer with memory of its own and fills it from data if there is any. Both are
// registered with c, so the caller frees neither; *memory is handed out for a caller that maps it
// later, as the readback does.
bool Offscreen::buffer(VkDeviceSize size, VkBufferUsageFlags usage, const void* data, Cleanup& c, VkBuffer* out,
                       VkDeviceMemory* memory, std::string* error) {
    auto bi = made<VkBufferCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO);
    // Vulkan does not allow a buffer of size 0, so an empty uniform block or vertex list gets 16
    // bytes, which are left unwritten.
    bi.size = size ? size : 16;
    bi.usage = usage;
    VkResult r = vkCreateBuffer(device_, &bi, nullptr, out);
    // The comma expression stores the message and then yields false, the form used for errors from
    // here on.
    if (r != VK_SUCCESS) return *error = failed("vkCreateBuffer", r), false;
    VkBuffer b = *out;
    c.add([this, b] { vkDestroyBuffer(device_, b, nullptr); });
    VkMemoryRequirements req;
    vkGetBufferMemoryRequirements(device_, b, &req);
    auto ai = made<VkMemoryAllocateInfo>(VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO);
    ai.allocationSize = req.size;
    // Coherent memory needs no flush after the host writes and no invalidate before it reads, so
    // the map, memcpy and unmap sequences do without them.
    if (!memory_type(req.memoryTypeBits, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT,
                     &ai.memoryTypeIndex))
        return *error = "no host-visible memory for a buffer", false;
    r = vkAllocateMemory(device_, &ai, nullptr, memory);
    if (r != VK_SUCCESS) return *error = failed("vkAllocateMemory", r), false;
    VkDeviceMemory m = *memory;
    c.add([this, m] { vkFreeMemory(device_, m, nullptr); });
    r = vkBindBufferMemory(device_, b, m, 0);
    if (r != VK_SUCCESS) return *error = failed("vkBindBufferMemory", r), false;
    // The readback buffer comes without data. A size of 0 must not be mapped either, even though
    // the buffer itself was made with 16 bytes.
    if (data && size) {
        void* p = nullptr;
        r = vkMapMemory(device_, m, 0, size, 0, &p);
        if (r != VK_SUCCESS) return *error = failed("vkMapMemory", r), false;
        memcpy(p, data, size);
        vkUnmapMemory(device_, m);
    }
    return true;
}

// Makes a 2D image with one mip level and one layer, its memory and a view of the whole. All three
// are registered with c, so they last until the end of the draw.
bool Offscreen::image(uint32_t w, uint32_t h, VkFormat format, VkImageUsageFlags usage, Cleanup& c, VkImage* out,
                      VkImageView* view, std::string* error) {
    auto ii = made<VkImageCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO);
    ii.imageType = VK_IMAGE_TYPE_2D;
    ii.format = format;
    ii.extent = {w, h, 1};
    ii.mipLevels = 1;
    ii.arrayLayers = 1;
    ii.samples = VK_SAMPLE_COUNT_1_BIT;
    // Optimal tiling has a layout private to the driver, so the host does not write the texels
    // itself: they come in and go out through buffers and copy commands.
    ii.tiling = VK_IMAGE_TILING_OPTIMAL;
    ii.usage = usage;
    ii.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    VkResult r = vkCreateImage(device_, &ii, nullptr, out);
    if (r != VK_SUCCESS) return *error = failed("vkCreateImage", r), false;
    VkImage im = *out;
    c.add([this, im] { vkDestroyImage(device_, im, nullptr); });
    VkMemoryRequirements req;
    vkGetImageMemoryRequirements(device_, im, &req);
    auto ai = made<VkMemoryAllocateInfo>(VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO);
    ai.allocationSize = req.size;
    // The host never maps an image, so no property is asked for and any type the image allows will
    // do.
    if (!memory_type(req.memoryTypeBits, 0, &ai.memoryTypeIndex)) return *error = "no memory for an image", false;
    VkDeviceMemory m;
    r = vkAllocateMemory(device_, &ai, nullptr, &m);
    if (r != VK_SUCCESS) return *error = failed("vkAllocateMemory", r), false;
    c.add([this, m] { vkFreeMemory(device_, m, nullptr); });
    r = vkBindImageMemory(device_, im, m, 0);
    if (r != VK_SUCCESS) return *error = failed("vkBindImageMemory", r), false;
    auto vi = made<VkImageViewCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO);
    vi.image = im;
    vi.viewType = VK_IMAGE_VIEW_TYPE_2D;
    vi.format = format;
    vi.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    r = vkCreateImageView(device_, &vi, nullptr, view);
    if (r != VK_SUCCESS) return *error = failed("vkCreateImageView", r), false;
    VkImageView v = *view;
    c.add([this, v] { vkDestroyImageView(device_, v, nullptr); });
    return true;
}

// Records a layout change that also orders the work around it: writes of src_access in src_stage
// finish and become visible before dst_stage reads or writes with dst_access. The image stays with
// its queue family, so both family fields are IGNORED.
void barrier(VkCommandBuffer cb, VkImage im, VkImageLayout from, VkImageLayout to, VkAccessFlags src_access,
             VkAccessFlags dst_access, VkPipelineStageFlags src_stage, VkPipelineStageFlags dst_stage) {
    auto b = made<VkImageMemoryBarrier>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER);
    b.srcAccessMask = src_access;
    b.dstAccessMask = dst_access;
    b.oldLayout = from;
    b.newLayout = to;
    b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.image = im;
    b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vkCmdPipelineBarrier(cb, src_stage, dst_stage, 0, 0, nullptr, 0, nullptr, 1, &b);
}

// Whatever is neither repeat nor mirror clamps to the edge.
VkSamplerAddressMode address_mode(plat_vk_address a) {
    switch (a) {
    case PLAT_VK_REPEAT: return VK_SAMPLER_ADDRESS_MODE_REPEAT;
    case PLAT_VK_MIRROR: return VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT;
    default: return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    }
}

// Skips null handles, so it also takes a pipeline that make_pipeline left half made. The reset at
// the end makes a second call on the same record harmless. The device must no longer be using the
// objects.
void Offscreen::destroy(Pipeline& p) {
    if (p.pipeline) vkDestroyPipeline(device_, p.pipeline, nullptr);
    if (p.layout) vkDestroyPipelineLayout(device_, p.layout, nullptr);
    if (p.vs) vkDestroyShaderModule(device_, p.vs, nullptr);
    if (p.fs) vkDestroyShaderModule(device_, p.fs, nullptr);
    if (p.pass) vkDestroyRenderPass(device_, p.pass, nullptr);
    if (p.set_layout) vkDestroyDescriptorSetLayout(device_, p.set_layout, nullptr);
    p = Pipeline{};
}

// Looks the draw up by key and makes a pipeline if none matches. The target size, the clear colour
// and the vertex and instance counts are not in the key, since they are given when the draw is
// recorded and do not shape the pipeline.
const Offscreen::Pipeline* Offscreen::pipeline_for(const plat_vk_points& d,
                                                   const std::vector<VkDescriptorSetLayoutBinding>& bindings,
                                                   std::string* error) {
    std::string key;
    auto add = [&key](const void* p, size_t n) { key.append(static_cast<const char*>(p), n); };
    auto add_word = [&](uint32_t w) { add(&w, 4); };
    for (const std::vector<uint32_t>* code : {&d.vertex_code, &d.fragment_code}) {
        // The word count goes ahead of the code so that the border between the two shaders is part
        // of the key; the zero bytes after the entry names do the same, keeping "ab", "c" apart
        // from "a", "bc".
        add_word(static_cast<uint32_t>(code->size()));
        add(code->data(), code->size() * 4);
    }
    key += d.vertex_entry + '\0' + d.fragment_entry + '\0';
    add_word(d.vertex_floats);
    add_word(d.triangles);
    for (const plat_vk_attribute& a : d.attributes) {
        add_word(a.location);
        add_word(a.offset);
        add_word(a.uint);
    }
    // The stages and the descriptor count are left out because draw_points gives each binding the
    // same values for them. If that changes, they belong in the key.
    for (const VkDescriptorSetLayoutBinding& b : bindings) {
        add_word(b.binding);
        add_word(b.descriptorType);
    }
    for (size_t i = 0; i < pipelines_.size(); i++)
        if (pipelines_[i].key == key) {
            // A hit moves to the back and the others keep their order: with A, B, C, D and a hit
            // on B the list becomes A, C, D, B. The entry to drop is therefore at the front.
            std::rotate(pipelines_.begin() + static_cast<std::ptrdiff_t>(i),
                        pipelines_.begin() + static_cast<std::ptrdiff_t>(i) + 1, pipelines_.end());
            return &pipelines_.back();
        }
    Pipeline p;
    p.key = std::move(key);
    // A failure frees the partial pipeline and leaves the list as it was, so a bad shader costs no
    // kept entry.
    if (!make_pipeline(d, bindings, &p, error)) {
        destroy(p);
        return nullptr;
    }
    // The front entry is the one unused for longest. It can be destroyed here because a draw does
    // not return before the device has finished its submitted work.
    if (pipelines_.size() == kPipelinesKept) {
        destroy(pipelines_.front());
        pipelines_.erase(pipelines_.begin());
    }
    // Pipeline has no destructor and its handles are plain values, so the moved-from p going out
    // of scope destroys nothing.
    pipelines_.push_back(std::move(p));
    return &pipelines_.back();
}

// The set layout, render pass and pipeline of a draw: points or triangles,
// no culling, no blending, no depth; viewport and scissor set per draw.
bool Offscreen::make_pipeline(const plat_vk_points& d, const std::vector<VkDescriptorSetLayoutBinding>& bindings,
                              Pipeline* p, std::string* error) {
    // Each handle is stored in *p as soon as it exists. On failure the ones made so far stay
    // there, and the caller passes *p to destroy.
    VkResult r;
    // A draw without resources gives zero bindings. That still makes a valid empty layout, so the
    // rest can count on there being one set.
    auto li = made<VkDescriptorSetLayoutCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO);
    li.bindingCount = static_cast<uint32_t>(bindings.size());
    li.pBindings = bindings.data();
    r = vkCreateDescriptorSetLayout(device_, &li, nullptr, &p->set_layout);
    if (r != VK_SUCCESS) return *error = failed("vkCreateDescriptorSetLayout", r), false;

    VkAttachmentDescription at{};
    // Four 32-bit floats per pixel keep shader output outside 0 to 1 as it is. The format must
    // match the target image in draw_points, and the 16 bytes per pixel its readback counts with.
    at.format = VK_FORMAT_R32G32B32A32_SFLOAT;
    at.samples = VK_SAMPLE_COUNT_1_BIT;
    at.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    at.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    at.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    at.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    // The clear at the start of the pass overwrites the old contents, so they may be discarded.
    // The final layout is the one the copy after the pass reads from, which spares a separate
    // barrier for it.
    at.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    at.finalLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
    VkAttachmentReference ref{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    VkSubpassDescription sub{};
    sub.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    sub.colorAttachmentCount = 1;
    sub.pColorAttachments = &ref;
    // Makes the copy after the pass wait for the colour writes and see them. Without it the
    // readback could run before the picture is finished.
    VkSubpassDependency dep{};
    dep.srcSubpass = 0;
    dep.dstSubpass = VK_SUBPASS_EXTERNAL;
    dep.srcStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    dep.dstStageMask = VK_PIPELINE_STAGE_TRANSFER_BIT;
    dep.srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    dep.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
    auto rpi = made<VkRenderPassCreateInfo>(VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO);
    rpi.attachmentCount = 1;
    rpi.pAttachments = &at;
    rpi.subpassCount = 1;
    rpi.pSubpasses = &sub;
    rpi.dependencyCount = 1;
    rpi.pDependencies = &dep;
    r = vkCreateRenderPass(device_, &rpi, nullptr, &p->pass);
    if (r != VK_SUCCESS) return *error = failed("vkCreateRenderPass", r), false;

    // Runs once for each shader, writing the module into *p. codeSize is in bytes while the code
    // is held in 32-bit words, hence the 4.
    for (auto [code, module] : {std::pair{&d.vertex_code, &p->vs}, std::pair{&d.fragment_code, &p->fs}}) {
        if (code->empty()) return *error = "no shader code", false;
        auto si = made<VkShaderModuleCreateInfo>(VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO);
        si.codeSize = code->size() * 4;
        si.pCode = code->data();
        r = vkCreateShaderModule(device_, &si, nullptr, module);
        if (r != VK_SUCCESS) return *error = failed("vkCreateShaderModule", r), false;
    }
    auto pli = made<VkPipelineLayoutCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO);
    pli.setLayoutCount = 1;
    pli.pSetLayouts = &p->set_layout;
    r = vkCreatePipelineLayout(device_, &pli, nullptr, &p->layout);
    if (r != VK_SUCCESS) return *error = failed("vkCreatePipelineLayout", r), false;
    VkPipelineShaderStageCreateInfo stages[2] = {
        made<VkPipelineShaderStageCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO),
        made<VkPipelineShaderStageCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO)};
    stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
    stages[0].module = p->vs;
    // pName points into the strings of d, which must stay unchanged until the pipeline has been
    // created.
    stages[0].pName = d.vertex_entry.c_str();
    stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
    stages[1].module = p->fs;
    stages[1].pName = d.fragment_entry.c_str();
    // The draw counts in floats and Vulkan in bytes: 6 floats per vertex give a stride of 24, and
    // an attribute at float 2 starts at byte 8.
    VkVertexInputBindingDescription vb{0, d.vertex_floats * 4, VK_VERTEX_INPUT_RATE_VERTEX};
    std::vector<VkVertexInputAttributeDescription> attributes;
    for (const plat_vk_attribute& a : d.attributes)
        attributes.push_back(
            {a.location, 0, a.uint ? VK_FORMAT_R32_UINT : VK_FORMAT_R32G32B32A32_SFLOAT, a.offset * 4});
    auto vi = made<VkPipelineVertexInputStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO);
    // Without attributes the pipeline declares no vertex input, and draw_points then binds no
    // vertex buffer. The two must agree on this test.
    if (!attributes.empty()) {
        vi.vertexBindingDescriptionCount = 1;
        vi.pVertexBindingDescriptions = &vb;
        vi.vertexAttributeDescriptionCount = static_cast<uint32_t>(attributes.size());
        vi.pVertexAttributeDescriptions = attributes.data();
    }
    auto ia = made<VkPipelineInputAssemblyStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO);
    ia.topology = d.triangles ? VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST : VK_PRIMITIVE_TOPOLOGY_POINT_LIST;
    auto vp = made<VkPipelineViewportStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO);
    vp.viewportCount = 1;
    vp.scissorCount = 1;
    // With viewport and scissor dynamic, one kept pipeline serves targets of different sizes. That
    // is why the viewport state above gives counts but no rectangles.
    const VkDynamicState dynamic[2] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
    auto ds = made<VkPipelineDynamicStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO);
    ds.dynamicStateCount = 2;
    ds.pDynamicStates = dynamic;
    auto rs = made<VkPipelineRasterizationStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO);
    rs.polygonMode = VK_POLYGON_MODE_FILL;
    rs.cullMode = VK_CULL_MODE_NONE;
    rs.lineWidth = 1.0f;
    auto ms = made<VkPipelineMultisampleStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO);
    ms.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
    VkPipelineColorBlendAttachmentState blend{};
    // A zeroed mask would write no channel at all; 0xF turns on red, green, blue and alpha.
    // Blending stays off through the zeroed blendEnable.
    blend.colorWriteMask = 0xF;
    auto cb = made<VkPipelineColorBlendStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO);
    cb.attachmentCount = 1;
    cb.pAttachments = &blend;
    auto gi = made<VkGraphicsPipelineCreateInfo>(VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO);
    gi.stageCount = 2;
    gi.pStages = stages;
    gi.pVertexInputState = &vi;
    gi.pInputAssemblyState = &ia;
    gi.pViewportState = &vp;
    gi.pRasterizationState = &rs;
    gi.pMultisampleState = &ms;
    gi.pColorBlendState = &cb;
    gi.pDynamicState = &ds;
    gi.layout = p->layout;
    gi.renderPass = p->pass;
    r = vkCreateGraphicsPipelines(device_, VK_NULL_HANDLE, 1, &gi, nullptr, &p->pipeline);
    if (r != VK_SUCCESS) return *error = failed("vkCreateGraphicsPipelines", r), false;
    return true;
}

// Checks the input, makes the resources, records one command buffer, waits for it and copies the
// picture out as four floats per pixel, row by row. *pixels is touched only once the readback is
// mapped, so a failed draw leaves it as it was.
bool Offscreen::draw_points(const plat_vk_points& d, std::vector<float>* pixels, std::string* error) {
    // Declared first and so destroyed last: its steps run when the other locals are already gone,
    // which works because they hold copies of the handles.
    Cleanup c;
    VkResult r;
    // The limit also bounds the readback: 4096 x 4096 pixels of 16 bytes are 268435456 bytes.
    if (!d.width || !d.height || d.width > 4096 || d.height > 4096) return *error = "bad target size", false;
    // The product is taken in size_t so that two large 32-bit counts do not wrap on a 64-bit build
    // and slip past the check.
    if (d.vertices.size() < static_cast<size_t>(d.vertex_floats) * d.vertex_count)
        return *error = "fewer vertex floats than the draw reads", false;
    // A uint attribute takes one float's room, any other takes four. With 6 floats per vertex, a
    // uint fits at offset 5 and a four-float attribute at 2, but not at 3, where it would end at
    // 7.
    for (const plat_vk_attribute& a : d.attributes)
        if (a.offset + (a.uint ? 1 : 4) > d.vertex_floats)
            return *error = "an attribute reaches past its vertex", false;
    for (const plat_vk_texture& t : d.textures)
        if (!t.width || !t.height || t.texels.size() != static_cast<size_t>(t.width) * t.height)
            return *error = "a texture's texels do not match its size", false;

    // The colour target and the buffer it is read back into.
    VkImage target;
    VkImageView target_view;
    if (!image(d.width, d.height, VK_FORMAT_R32G32B32A32_SFLOAT,
               VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT, c, &target, &target_view,
               error))
        return false;
    // Widened before multiplying; a 640x480 target needs 4915200 bytes.
    const VkDeviceSize read_bytes = VkDeviceSize(d.width) * d.height * 16;
    VkBuffer readback;
    VkDeviceMemory readback_memory;
    if (!buffer(read_bytes, VK_BUFFER_USAGE_TRANSFER_DST_BIT, nullptr, c, &readback, &readback_memory, error))
        return false;

    // Textures: a staging buffer each, copied in by the command buffer.
    struct Texture {
        // Handles only: c owns the objects behind them, so copying or dropping a Texture frees
        // nothing.
        VkImage image;
        VkImageView view;
        VkSampler sampler;
        VkBuffer staging;
    };
    std::vector<Texture> textures(d.textures.size());
    for (size_t i = 0; i < d.textures.size(); i++) {
        const plat_vk_texture& t = d.textures[i];
        std::vector<uint8_t> rgba(t.texels.size() * 4);
        for (size_t k = 0; k < t.texels.size() && !t.one_float; k++) {
            // A texel word holds alpha in its top byte, then red, green and blue, while the image
            // format wants the bytes as R, G, B, A. 0x80FF4020 becomes FF 40 20 80.
            const uint32_t x = t.texels[k];
            rgba[4 * k] = static_cast<uint8_t>(x >> 16);
            rgba[4 * k + 1] = static_cast<uint8_t>(x >> 8);
            rgba[4 * k + 2] = static_cast<uint8_t>(x);
            rgba[4 * k + 3] = static_cast<uint8_t>(x >> 24);
        }
        // Here each word already holds the bits of a float, so it is copied unchanged and the byte
        // loop above does not run.
        if (t.one_float) memcpy(rgba.data(), t.texels.data(), rgba.size());
        VkDeviceMemory m;
        if (!buffer(rgba.size(), VK_BUFFER_USAGE_TRANSFER_SRC_BIT, rgba.data(), c, &textures[i].staging, &m, error))
            return false;
        // UNORM gives the shader byte / 255 without an sRGB curve. The format has to follow
        // one_float just as the filling of the staging bytes does.
        if (!image(t.width, t.height, t.one_float ? VK_FORMAT_R32_SFLOAT : VK_FORMAT_R8G8B8A8_UNORM,
                   VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT, c, &textures[i].image,
                   &textures[i].view, error))
            return false;
        auto si = made<VkSamplerCreateInfo>(VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO);
        si.magFilter = si.minFilter = t.linear ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
        si.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
        si.addressModeU = address_mode(t.address_u);
        si.addressModeV = address_mode(t.address_v);
        // W has no effect on a 2D image, and with a single mip level a maxLod of 0 is enough.
        si.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
        si.maxLod = 0.0f;
        r = vkCreateSampler(device_, &si, nullptr, &textures[i].sampler);
        if (r != VK_SUCCESS) return *error = failed("vkCreateSampler", r), false;
        VkSampler s = textures[i].sampler;
        c.add([this, s] { vkDestroySampler(device_, s, nullptr); });
    }

    // Uniform buffers.
    std::vector<VkBuffer> uniforms(d.uniforms.size());
    for (size_t i = 0; i < d.uniforms.size(); i++) {
        VkDeviceMemory m;
        if (!buffer(d.uniforms[i].bytes.size(), VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, d.uniforms[i].bytes.data(), c,
                    &uniforms[i], &m, error))
            return false;
    }

    // Texel buffers and their views.
    std::vector<VkBufferView> texel_views(d.texel_buffers.size());
    for (size_t i = 0; i < d.texel_buffers.size(); i++) {
        const plat_vk_texel_buffer& t = d.texel_buffers[i];
        // An element is one word for uint and four otherwise: 8 words make two float elements,
        // while 6 words are refused. Empty data is refused here too, before buffer would replace
        // it with 16 bytes.
        if (t.words.empty() || (!t.uint && t.words.size() % 4))
            return *error = "a texel buffer holds no whole element", false;
        VkBuffer b;
        VkDeviceMemory m;
        if (!buffer(t.words.size() * 4, VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT, t.words.data(), c, &b, &m, error))
            return false;
        auto vi = made<VkBufferViewCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_VIEW_CREATE_INFO);
        vi.buffer = b;
        vi.format = t.uint ? VK_FORMAT_R32_UINT : VK_FORMAT_R32G32B32A32_SFLOAT;
        vi.range = VK_WHOLE_SIZE;
        r = vkCreateBufferView(device_, &vi, nullptr, &texel_views[i]);
        if (r != VK_SUCCESS) return *error = failed("vkCreateBufferView", r), false;
        VkBufferView v = texel_views[i];
        // Registered after the buffer it looks into, so it is destroyed before it.
        c.add([this, v] { vkDestroyBufferView(device_, v, nullptr); });
    }

    // Descriptor set 0: the uniform buffers, the texel buffers, then each
    // texture's image and sampler.
    std::vector<VkDescriptorSetLayoutBinding> bindings;
    // Adds one descriptor that both shaders may read, so the caller need not say which stage uses
    // it.
    auto bind = [&](uint32_t binding, VkDescriptorType type) {
        VkDescriptorSetLayoutBinding b{};
        b.binding = binding;
        b.descriptorType = type;
        b.descriptorCount = 1;
        b.stageFlags = VK_SHADER_STAGE_ALL_GRAPHICS;
        bindings.push_back(b);
    };
    for (const plat_vk_uniform& u : d.uniforms) bind(u.binding, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER);
    for (const plat_vk_texel_buffer& t : d.texel_buffers) bind(t.binding, VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER);
    for (const plat_vk_texture& t : d.textures) {
        bind(t.image_binding, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE);
        bind(t.sampler_binding, VK_DESCRIPTOR_TYPE_SAMPLER);
    }
    // Vulkan requires binding numbers to be distinct within a set layout, so a clash is reported
    // by number before any pipeline is made. Uniforms, texel buffers, images and samplers share
    // one range of numbers.
    for (size_t i = 0; i < bindings.size(); i++)
        for (size_t k = 0; k < i; k++)
            if (bindings[i].binding == bindings[k].binding)
                return *error = "binding " + std::to_string(bindings[i].binding) + " used twice", false;
    const Pipeline* pipe = pipeline_for(d, bindings, error);
    if (!pipe) return false;
    const VkDescriptorSetLayout set_layout = pipe->set_layout;
    // Vulkan does not accept a pool size of 0, so each count is one higher than needed; a draw
    // without textures still passes 1.
    VkDescriptorPoolSize sizes[4] = {{VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, uint32_t(d.uniforms.size()) + 1},
                                     {VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, uint32_t(d.textures.size()) + 1},
                                     {VK_DESCRIPTOR_TYPE_SAMPLER, uint32_t(d.textures.size()) + 1},
                                     {VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER, uint32_t(d.texel_buffers.size()) + 1}};
    auto dpi = made<VkDescriptorPoolCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO);
    dpi.maxSets = 1;
    dpi.poolSizeCount = 4;
    dpi.pPoolSizes = sizes;
    VkDescriptorPool descriptor_pool;
    r = vkCreateDescriptorPool(device_, &dpi, nullptr, &descriptor_pool);
    if (r != VK_SUCCESS) return *error = failed("vkCreateDescriptorPool", r), false;
    c.add([this, descriptor_pool] { vkDestroyDescriptorPool(device_, descriptor_pool, nullptr); });
    auto dai = made<VkDescriptorSetAllocateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO);
    dai.descriptorPool = descriptor_pool;
    dai.descriptorSetCount = 1;
    dai.pSetLayouts = &set_layout;
    VkDescriptorSet set;
    r = vkAllocateDescriptorSets(device_, &dai, &set);
    if (r != VK_SUCCESS) return *error = failed("vkAllocateDescriptorSets", r), false;
    // The writes below keep pointers to elements of these vectors and of texel_views. They are
    // given their full size first and must not grow before vkUpdateDescriptorSets has read them.
    std::vector<VkDescriptorBufferInfo> buffer_infos(d.uniforms.size());
    std::vector<VkDescriptorImageInfo> image_infos(2 * d.textures.size());
    std::vector<VkWriteDescriptorSet> writes;
    for (size_t i = 0; i < d.uniforms.size(); i++) {
        buffer_infos[i] = {uniforms[i], 0, VK_WHOLE_SIZE};
        auto w = made<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
        w.dstSet = set;
        w.dstBinding = d.uniforms[i].binding;
        w.descriptorCount = 1;
        w.descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
        w.pBufferInfo = &buffer_infos[i];
        writes.push_back(w);
    }
    for (size_t i = 0; i < d.texel_buffers.size(); i++) {
        auto w = made<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
        w.dstSet = set;
        w.dstBinding = d.texel_buffers[i].binding;
        w.descriptorCount = 1;
        w.descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER;
        w.pTexelBufferView = &texel_views[i];
        writes.push_back(w);
    }
    for (size_t i = 0; i < d.textures.size(); i++) {
        // Two entries per texture, the image at the even index and the sampler at the odd one:
        // texture 1 uses 2 and 3. A sampler descriptor ignores the view and the layout.
        image_infos[2 * i] = {VK_NULL_HANDLE, textures[i].view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
        image_infos[2 * i + 1] = {textures[i].sampler, VK_NULL_HANDLE, VK_IMAGE_LAYOUT_UNDEFINED};
        auto w = made<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
        w.dstSet = set;
        w.descriptorCount = 1;
        w.dstBinding = d.textures[i].image_binding;
        w.descriptorType = VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
        w.pImageInfo = &image_infos[2 * i];
        writes.push_back(w);
        // push_back stored a copy, so w can be changed into the sampler's write; the set and the
        // count stay.
        w.dstBinding = d.textures[i].sampler_binding;
        w.descriptorType = VK_DESCRIPTOR_TYPE_SAMPLER;
        w.pImageInfo = &image_infos[2 * i + 1];
        writes.push_back(w);
    }
    // Has to come before the set is bound in the command buffer, since changing a set after it is
    // bound makes the recording invalid.
    vkUpdateDescriptorSets(device_, static_cast<uint32_t>(writes.size()), writes.data(), 0, nullptr);

    // The framebuffer.
    const VkRenderPass pass = pipe->pass;
    auto fi = made<VkFramebufferCreateInfo>(VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO);
    fi.renderPass = pass;
    fi.attachmentCount = 1;
    fi.pAttachments = &target_view;
    fi.width = d.width;
    fi.height = d.height;
    fi.layers = 1;
    VkFramebuffer framebuffer;
    r = vkCreateFramebuffer(device_, &fi, nullptr, &framebuffer);
    if (r != VK_SUCCESS) return *error = failed("vkCreateFramebuffer", r), false;
    c.add([this, framebuffer] { vkDestroyFramebuffer(device_, framebuffer, nullptr); });

    // With a positive height, clip-space y = -1 falls on the first row of the picture.
    VkViewport viewport{0, 0, float(d.width), float(d.height), 0, 1};
    VkRect2D scissor{{0, 0}, {d.width, d.height}};
    const bool has_vertices = !d.attributes.empty();

    // Stays null for a draw without attributes, and the recording below then skips the vertex
    // binding.
    VkBuffer vertices = VK_NULL_HANDLE;
    if (has_vertices) {
        VkDeviceMemory m;
        if (!buffer(d.vertices.size() * 4, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, d.vertices.data(), c, &vertices, &m,
                    error))
            return false;
    }

    // Record: texture uploads, the draw, the readback.
    auto cai = made<VkCommandBufferAllocateInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO);
    cai.commandPool = pool_;
    cai.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    cai.commandBufferCount = 1;
    VkCommandBuffer cmd;
    r = vkAllocateCommandBuffers(device_, &cai, &cmd);
    if (r != VK_SUCCESS) return *error = failed("vkAllocateCommandBuffers", r), false;
    // Freed after the fence has been waited for. By the reverse order it also goes before the
    // framebuffer, the descriptor pool and the images it refers to.
    c.add([this, cmd] { vkFreeCommandBuffers(device_, pool_, 1, &cmd); });
    auto bi = made<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
    bi.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkBeginCommandBuffer(cmd, &bi);
    for (size_t i = 0; i < textures.size(); i++) {
        // Going from UNDEFINED discards the contents, which is fine for an image that was just
        // made and is about to be filled whole. There is nothing earlier to wait for, hence no
        // source access and the top of the pipe.
        barrier(cmd, textures[i].image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0,
                VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
        // The zeroed row length and image height tell Vulkan that the staging rows are packed
        // without gaps, as the conversion above wrote them.
        VkBufferImageCopy copy{};
        copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        copy.imageExtent = {d.textures[i].width, d.textures[i].height, 1};
        vkCmdCopyBufferToImage(cmd, textures[i].staging, textures[i].image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1,
                               &copy);
        // Both shader stages are named as readers because the bindings are open to both; a vertex
        // shader that samples a texture must wait for the copy too.
        barrier(cmd, textures[i].image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
                VK_PIPELINE_STAGE_VERTEX_SHADER_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
    }
    VkClearValue clear;
    memcpy(clear.color.float32, d.clear, sizeof d.clear);
    auto rbi = made<VkRenderPassBeginInfo>(VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO);
    rbi.renderPass = pass;
    rbi.framebuffer = framebuffer;
    rbi.renderArea = scissor;
    rbi.clearValueCount = 1;
    rbi.pClearValues = &clear;
    vkCmdBeginRenderPass(cmd, &rbi, VK_SUBPASS_CONTENTS_INLINE);
    vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipe->pipeline);
    // The pipeline leaves viewport and scissor open, so both have to be set before vkCmdDraw.
    vkCmdSetViewport(cmd, 0, 1, &viewport);
    vkCmdSetScissor(cmd, 0, 1, &scissor);
    vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipe->layout, 0, 1, &set, 0, nullptr);
    if (vertices) {
        const VkDeviceSize offset = 0;
        vkCmdBindVertexBuffers(cmd, 0, 1, &vertices, &offset);
    }
    vkCmdDraw(cmd, d.vertex_count, d.instance_count, 0, 0);
    vkCmdEndRenderPass(cmd);
    VkBufferImageCopy out{};
    out.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    out.imageExtent = {d.width, d.height, 1};
    // The render pass has already moved the target to this layout and ordered its writes before
    // transfers, so no barrier stands here. The rows arrive packed, as the size of the readback
    // buffer assumes.
    vkCmdCopyImageToBuffer(cmd, target, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, readback, 1, &out);
    r = vkEndCommandBuffer(cmd);
    if (r != VK_SUCCESS) return *error = failed("vkEndCommandBuffer", r), false;

    auto fci = made<VkFenceCreateInfo>(VK_STRUCTURE_TYPE_FENCE_CREATE_INFO);
    VkFence fence;
    r = vkCreateFence(device_, &fci, nullptr, &fence);
    if (r != VK_SUCCESS) return *error = failed("vkCreateFence", r), false;
    c.add([this, fence] { vkDestroyFence(device_, fence, nullptr); });
    auto submit = made<VkSubmitInfo>(VK_STRUCTURE_TYPE_SUBMIT_INFO);
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &cmd;
    r = vkQueueSubmit(queue_, 1, &submit, fence);
    if (r != VK_SUCCESS) return *error = failed("vkQueueSubmit", r), false;
    // VK_TIMEOUT is not VK_SUCCESS either, so a wait that runs out is handled as a failure.
    r = vkWaitForFences(device_, 1, &fence, VK_TRUE, kFenceWaitNs);
    if (r != VK_SUCCESS) {
        // Returning makes c destroy objects that the submitted work may still be using, which
        // Vulkan forbids, so the device is brought to idle first.
        vkDeviceWaitIdle(device_);
        return *error = failed("vkWaitForFences", r), false;
    }
    void* p = nullptr;
    r = vkMapMemory(device_, readback_memory, 0, read_bytes, 0, &p);
    if (r != VK_SUCCESS) return *error = failed("vkMapMemory", r), false;
    // read_bytes / 4 floats: a 2x2 target has 64 bytes and gives 16 floats. The resize also drops
    // whatever an earlier draw left in the vector.
    pixels->resize(static_cast<size_t>(read_bytes / 4));
    memcpy(pixels->data(), p, static_cast<size_t>(read_bytes));
    vkUnmapMemory(device_, readback_memory);
    return true;
}

}  // namespace

// Gives the caller an opened renderer, or null with *error set. When open fails, the destructor of
// o frees whatever had been made by then.
std::unique_ptr<plat_vk_offscreen> plat_vk_open(std::string* error) {
    auto o = std::make_unique<Offscreen>();
    if (!o->open(error)) return nullptr;
    return o;
}
