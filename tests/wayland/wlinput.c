/* A pointer for the Wayland test: a virtual pointer device on the compositor's seat that
 * lives as long as this program, driven by one command per line on standard input, each
 * answered on standard output once the compositor has it:
 *   move X Y W H   the pointer to X,Y of a W x H layout          -> ok
 *   press | release   the left button                          -> ok
 *   wheel N        N notches (negative: up, away from the user) -> ok
 *   token          an activation token, as a launcher hands one -> token <text>
 * It keeps the seat's pointer present between commands, as a real mouse would be. */
#define _POSIX_C_SOURCE 200809L
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <wayland-client.h>

#include "virtual-pointer-client.h"
#include "xdg-activation-v1-client.h"

enum { BUTTON_LEFT = 0x110, AXIS_VERTICAL = 0, SOURCE_WHEEL = 0 };

static struct wl_seat *seat;
static struct zwlr_virtual_pointer_manager_v1 *manager;
static struct xdg_activation_v1 *activation;
static char token_text[512];
static int token_done;

static void global(void *data, struct wl_registry *registry, uint32_t name, const char *interface, uint32_t version)
{
    (void)data;
    (void)version;
    if (strcmp(interface, wl_seat_interface.name) == 0 && !seat)
        seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
    else if (strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
        manager = wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1);
    else if (strcmp(interface, xdg_activation_v1_interface.name) == 0)
        activation = wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1);
}

static void global_remove(void *data, struct wl_registry *registry, uint32_t name)
{
    (void)data;
    (void)registry;
    (void)name;
}

static const struct wl_registry_listener registry_listener = {global, global_remove};

static void token_done_event(void *data, struct xdg_activation_token_v1 *token, const char *text)
{
    (void)data;
    (void)token;
    snprintf(token_text, sizeof token_text, "%s", text);
    token_done = 1;
}

static const struct xdg_activation_token_v1_listener token_listener = {token_done_event};

static uint32_t now_ms(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (uint32_t)(t.tv_sec * 1000 + t.tv_nsec / 1000000);
}

int main(void)
{
    struct wl_display *display = wl_display_connect(NULL);
    if (!display) {
        fprintf(stderr, "wlinput: no Wayland display\n");
        return 1;
    }
    struct wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, NULL);
    wl_display_roundtrip(display);
    if (!manager) {
        fprintf(stderr, "wlinput: the compositor has no virtual pointer\n");
        return 1;
    }
    struct zwlr_virtual_pointer_v1 *pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(manager, seat);
    wl_display_roundtrip(display);
    setvbuf(stdout, NULL, _IOLBF, 0);
    puts("ready");

    char line[256];
    while (fgets(line, sizeof line, stdin)) {
        unsigned x, y, w, h;
        int notches;
        if (sscanf(line, "move %u %u %u %u", &x, &y, &w, &h) == 4) {
            zwlr_virtual_pointer_v1_motion_absolute(pointer, now_ms(), x, y, w, h);
            zwlr_virtual_pointer_v1_frame(pointer);
        } else if (strncmp(line, "press", 5) == 0 || strncmp(line, "release", 7) == 0) {
            zwlr_virtual_pointer_v1_button(pointer, now_ms(), BUTTON_LEFT, line[0] == 'p' ? 1 : 0);
            zwlr_virtual_pointer_v1_frame(pointer);
        } else if (sscanf(line, "wheel %d", &notches) == 1) {
            zwlr_virtual_pointer_v1_axis_source(pointer, SOURCE_WHEEL);
            zwlr_virtual_pointer_v1_axis_discrete(pointer, now_ms(), AXIS_VERTICAL, wl_fixed_from_int(15 * notches),
                                                 notches);
            zwlr_virtual_pointer_v1_frame(pointer);
        } else if (strncmp(line, "token", 5) == 0) {
            if (!activation) {
                puts("error no activation protocol");
                continue;
            }
            struct xdg_activation_token_v1 *token = xdg_activation_v1_get_activation_token(activation);
            token_done = 0;
            xdg_activation_token_v1_add_listener(token, &token_listener, NULL);
            xdg_activation_token_v1_commit(token);
            while (!token_done && wl_display_dispatch(display) >= 0) {
            }
            xdg_activation_token_v1_destroy(token);
            printf("token %s\n", token_text);
            continue;
        } else {
            printf("error unknown command: %s", line);
            continue;
        }
        if (wl_display_roundtrip(display) < 0) {
            fprintf(stderr, "wlinput: the compositor went away\n");
            return 1;
        }
        puts("ok");
    }
    zwlr_virtual_pointer_v1_destroy(pointer);
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return 0;
}
