// The rail and path handlers: the eye through the rail's quadrilateral or
// drawn toward its path, eye and target on their paths at the player's
// rail parameter, and the timed flight along both paths.
#include "guest/cameras/handler_steps.h"
#include "runtime/vavodo.h"

using namespace cameras;

namespace {

constexpr uint32_t kDebugSettings = 0x004B8328, kDebugPaths = 5;
constexpr uint32_t kZero = 0x0018AC58, kEndProgress = 0x00172474, kEndDistance = 0x001702FC;
constexpr uint32_t kQueue = 0x0043C628, kFlightOver = 11;
constexpr float kAttraction = 0.2f;  // of the way to the rail path per call

uint32_t rail_path(uint32_t camera) { return camera + Camera::kRail + CameraRail::kPath; }

bool debug_paths() { return rd8(rd32(kDebugSettings) + kDebugPaths) != 0; }

// The debug hook and the path's debug sampling.
void show_path(uint32_t path, uint32_t ra) {
    vavodo_call(sub_000E47D0, ra);
    g_ecx = path;
    vavodo_call(sub_000613C0, ra + 1);
}

// out = the path's point at length parameter u.
void path_point(uint32_t path, uint32_t out, float u, uint32_t ra) {
    g_ecx = path;
    vavodo_call_args(sub_00061340, ra, {out, vavodo_bits(u)});
}

// The player's rail parameter.
float rail_parameter(uint32_t camera, uint32_t ra) {
    g_ecx = camera + Camera::kRail;
    vavodo_call_args(sub_000614D0, ra, {player() + 0xF0});
    return vavodo_f32(vavodo_fpop());
}

}  // namespace

// Rail quad: the eye is the quad measure's point for the input eye.
void sub_00063AE0() {
    const Handler h = Handler::at_entry();
    const uint32_t mark = g_esp;
    const uint32_t corners = vavodo_locals(64, 16);
    for (uint32_t c = 0; c < 4; c++) copy_vec(corners + 16 * c, h.camera + Camera::kRail + 16 * c);
    vavodo_call_cdecl(sub_00062030, 0x00063AE1,
                      {h.eye, corners, corners + 16, corners + 32, corners + 48, h.out_eye});
    copy_vec(h.out_target, h.target);
    vavodo_locals_release(mark);
    handler_return(true);
}

// Rail path attraction: a fixed fifth of the way to the path's nearest
// point per call; an empty path leaves the pair.
void sub_00063BC0() {
    const Handler h = Handler::at_entry();
    const uint32_t path = rail_path(h.camera);
    if (int32_t(rd32(path + CameraPath::kCount)) <= 0) {
        copy_vec(h.out_eye, h.eye);
        copy_vec(h.out_target, h.target);
        return handler_return(true);
    }
    const uint32_t mark = g_esp;
    const uint32_t nearest = vavodo_locals(16, 16);
    g_ecx = path;
    vavodo_call_args(sub_00061320, 0x00063BC1, {nearest, h.eye});
    blend(h.eye, nearest, kAttraction, h.out_eye, 0x00063BC2);
    copy_vec(h.out_target, h.target);
    vavodo_locals_release(mark);
    handler_return(true);
}

// Rail-driven eye: the eye path's point at the player's rail parameter.
void sub_00063CF0() {
    const Handler h = Handler::at_entry();
    const float u = rail_parameter(h.camera, 0x00063CF1);
    path_point(h.camera + Camera::kEyePath, h.out_eye, u, 0x00063CF2);
    copy_vec(h.out_target, h.target);
    if (debug_paths()) show_path(h.camera + Camera::kEyePath, 0x00063CF3);
    handler_return(true);
}

// Rail-driven eye and target: both paths at the player's rail parameter.
void sub_00063DB0() {
    const Handler h = Handler::at_entry();
    const float u = rail_parameter(h.camera, 0x00063DB1);
    path_point(h.camera + Camera::kEyePath, h.out_eye, u, 0x00063DB2);
    path_point(h.camera + Camera::kTargetPath, h.out_target, u, 0x00063DB3);
    if (debug_paths()) {
        show_path(h.camera + Camera::kEyePath, 0x00063DB4);
        show_path(h.camera + Camera::kTargetPath, 0x00063DB6);
    }
    handler_return(true);
}

// Timed flight along both paths over the phase length: the first update
// snaps onto the paths, later ones blend by dt; near both ends after the
// end progress the owner hears parameter 11 once and the flight is over.
void sub_00063E90() {
    const Handler h = Handler::at_entry();
    const uint32_t camera = h.camera;
    if (rd8(camera + Camera::kShotOver) != 0) return handler_return(false);
    const uint32_t eye_path = camera + Camera::kEyePath, target_path = camera + Camera::kTargetPath;
    const double time = rdf(camera + Camera::kPhaseTime);
    const float u = vavodo_f32(time / rdf(camera + Camera::kPhaseLength));
    const uint32_t mark = g_esp;
    const uint32_t e = vavodo_locals(64, 16), t = e + 16, last = e + 32;
    path_point(eye_path, e, u, 0x00063E91);
    path_point(target_path, t, u, 0x00063E92);
    show_path(eye_path, 0x00063E93);
    show_path(target_path, 0x00063E95);
    if (time == double(rdf(kZero))) {
        copy_vec(h.out_eye, e);
        copy_vec(h.out_target, t);
    } else {
        blend(h.eye, e, h.dt, h.out_eye, 0x00063E97);
        blend(h.target, t, h.dt, h.out_target, 0x00063E98);
        if (!(u < rdf(kEndProgress))) {
            g_ecx = target_path;
            vavodo_call_args(sub_000612C0, 0x00063E99, {last, rd32(target_path + CameraPath::kCount) - 1});
            const double to_target = distance(h.out_target, last, 0x00063E9A);
            g_ecx = eye_path;
            vavodo_call_args(sub_000612C0, 0x00063E9B, {last, rd32(eye_path + CameraPath::kCount) - 1});
            const double to_eye = distance(h.out_eye, last, 0x00063E9C);
            if (to_target + to_eye < rdf(kEndDistance)) {
                wrf(camera + Camera::kPhaseLength, 0.0f);
                g_ecx = kQueue;
                vavodo_call_args(sub_000C7100, 0x00063E9D, {rd32(camera + Camera::kOwner), kFlightOver});
                wr8(camera + Camera::kShotOver, 1);
            }
        }
    }
    wrf(camera + Camera::kPhaseTime, vavodo_f32(time + h.dt));
    vavodo_locals_release(mark);
    handler_return(true);
}
