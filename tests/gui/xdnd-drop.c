/* Drops files onto the X window at a point of the screen the way a desktop
 * file manager does: as the source of an XDND drag offering text/uri-list.
 *
 * Usage: xdnd-drop X Y URI...   (X, Y in root-window pixels; file:// URIs,
 *                                  escaped as RFC 3986 asks)
 * Exit status: 0 when the target took the drop and said it had finished,
 * 1 when it refused it or did not answer within 10 s, 2 for a usage error.
 */
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static Display *display;
/* This window is put in data.l[0] of every message and owns XdndSelection, so the target knows
   whom to answer and whom to ask for the data. */
static Window source;
static Atom xdnd_aware, xdnd_enter, xdnd_position, xdnd_status, xdnd_drop, xdnd_finished, xdnd_leave,
    xdnd_selection, xdnd_action_copy, uri_list;
/* The text/uri-list payload, each URI ended by CRLF, which is built once in main and handed out on
   every request. */
static char *uris;

/* Uses monotonic seconds, so a change of the wall clock cannot move the deadline. */
static double now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

/* The innermost window at x, y that takes part in XDND, or None. */
static Window find_target(int x, int y, int *version)
{
    Window parent = DefaultRootWindow(display), child = None;
    int child_x, child_y;
    /* Walks down from the root: XTranslateCoordinates yields the child of parent under x, y, and
       the walk stops at the first child that has XdndAware, or when no child remains. */
    while (XTranslateCoordinates(display, DefaultRootWindow(display), parent, x, y, &child_x, &child_y, &child) &&
           child != None) {
        Atom type;
        int format;
        unsigned long count, left;
        unsigned char *data = NULL;
        /* XdndAware must hold exactly one value, the protocol version that the window speaks. */
        if (XGetWindowProperty(display, child, xdnd_aware, 0, 1, False, AnyPropertyType, &type, &format, &count,
                               &left, &data) == Success && data && count == 1) {
            *version = (int)*(Atom *)data;
            XFree(data);
            return child;
        }
        if (data)
            XFree(data);
        parent = child;
    }
    return None;
}

static void send_message(Window target, Atom type, long l1, long l2, long l3, long l4)
{
    XEvent event;
    memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.display = display;
    event.xclient.window = target;
    event.xclient.message_type = type;
    /* Format 32 makes the five data fields longs, and l[0] always carries the source window. */
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)source;
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    event.xclient.data.l[3] = l3;
    event.xclient.data.l[4] = l4;
    XSendEvent(display, target, False, NoEventMask, &event);
    XFlush(display);
}

/* Gives the target the dropped files whenever it asks for them. */
static void answer_request(const XSelectionRequestEvent *request)
{
    XEvent reply;
    memset(&reply, 0, sizeof reply);
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = request->requestor;
    reply.xselection.selection = request->selection;
    reply.xselection.target = request->target;
    reply.xselection.time = request->time;
    /* A property of None tells the requestor that the conversion failed, and it stays None for any
       target other than text/uri-list. */
    reply.xselection.property = None;
    if (request->target == uri_list && request->property != None) {
        /* Format 8 with strlen sends the list as bytes, without its terminating NUL. */
        XChangeProperty(display, request->requestor, request->property, uri_list, 8, PropModeReplace,
                        (unsigned char *)uris, (int)strlen(uris));
        reply.xselection.property = request->property;
    }
    XSendEvent(display, request->requestor, False, NoEventMask, &reply);
    XFlush(display);
}

/* Waits for a client message of the given type, answering selection requests
 * meanwhile; 0 when none came before the deadline. */
static int wait_for(Atom type, double deadline, XClientMessageEvent *found)
{
    struct pollfd connection = {ConnectionNumber(display), POLLIN, 0};
    for (;;) {
        /* Events already in Xlib's queue are drained first, because poll does not wake for them. */
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == SelectionRequest)
                answer_request(&event.xselectionrequest);
            else if (event.type == ClientMessage && event.xclient.message_type == type) {
                *found = event.xclient;
                return 1;
            }
        }
        double left = deadline - now();
        if (left <= 0)
            return 0;
        /* The +1 keeps a remainder under 1 ms from becoming a zero timeout and a busy loop; for
           example, 0.4 ms left gives poll 1 ms. */
        poll(&connection, 1, (int)(left * 1000) + 1);
    }
}

static void append(char **text, const char *more)
{
    /* A null text counts as empty, so the first call allocates, since uris starts out null. */
    size_t length = *text ? strlen(*text) : 0;
    *text = realloc(*text, length + strlen(more) + 1);
    strcpy(*text + length, more);
}

int main(int argc, char **argv)
{
    if (argc < 4) {
        fprintf(stderr, "usage: %s X Y URI...\n", argv[0]);
        return 2;
    }
    const int x = atoi(argv[1]), y = atoi(argv[2]);
    for (int i = 3; i < argc; ++i) {
        append(&uris, argv[i]);
        append(&uris, "\r\n");
    }
    display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "xdnd-drop: cannot open the display\n");
        return 1;
    }
    xdnd_aware = XInternAtom(display, "XdndAware", False);
    xdnd_enter = XInternAtom(display, "XdndEnter", False);
    xdnd_position = XInternAtom(display, "XdndPosition", False);
    xdnd_status = XInternAtom(display, "XdndStatus", False);
    xdnd_drop = XInternAtom(display, "XdndDrop", False);
    xdnd_finished = XInternAtom(display, "XdndFinished", False);
    xdnd_leave = XInternAtom(display, "XdndLeave", False);
    xdnd_selection = XInternAtom(display, "XdndSelection", False);
    xdnd_action_copy = XInternAtom(display, "XdndActionCopy", False);
    uri_list = XInternAtom(display, "text/uri-list", False);
    /* The source window is never mapped; it exists only to own the selection and to be named in
       the messages. */
    source = XCreateSimpleWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, 0, 0);

    int version = 0;
    const Window target = find_target(x, y, &version);
    if (target == None) {
        fprintf(stderr, "xdnd-drop: no XDND window at %d,%d\n", x, y);
        return 1;
    }
    /* The version sent in XdndEnter is the lower of the target's version and 5. */
    if (version > 5)
        version = 5;
    /* The selection is owned before XdndEnter, so wait_for can answer the target's request for the
       URIs as soon as it comes. */
    XSetSelectionOwner(display, xdnd_selection, source, CurrentTime);

    /* One deadline covers both waits, so the status and the finish together get at most 10 s. */
    const double deadline = now() + 10;
    XClientMessageEvent reply;
    /* XdndEnter puts the version in the top byte of l[1] (5 gives 0x05000000) and the only offered
       type in l[2]. */
    send_message(target, xdnd_enter, (long)version << 24, (long)uri_list, None, None);
    /* The root coordinates are packed x high and y low: 100,200 gives 0x006400C8. The copy action
       goes in l[4]. */
    send_message(target, xdnd_position, 0, ((long)x << 16) | (y & 0xFFFF), CurrentTime, (long)xdnd_action_copy);
    if (!wait_for(xdnd_status, deadline, &reply)) {
        fprintf(stderr, "xdnd-drop: the target did not answer the drag\n");
        return 1;
    }
    /* Bit 0 of l[1] in XdndStatus says whether the target accepts; on a refusal, XdndLeave ends
       the drag. */
    if (!(reply.data.l[1] & 1)) {
        send_message(target, xdnd_leave, 0, 0, 0, 0);
        fprintf(stderr, "xdnd-drop: the target refused the drop\n");
        return 1;
    }
    send_message(target, xdnd_drop, 0, CurrentTime, 0, 0);
    if (!wait_for(xdnd_finished, deadline, &reply)) {
        fprintf(stderr, "xdnd-drop: the target did not finish the drop\n");
        return 1;
    }
    /* The display is closed only after XdndFinished, so the selection owner lives until the target
       has its data. */
    XCloseDisplay(display);
    return 0;
}
