// Clicks with the real pointer, for where the driver cannot click: the X server's test extension
// moves the pointer and presses its button, so the click goes where a user's would, through
// whatever the window lays over its page (the driver's clicks go to the page straight).
import { execFileSync, spawn } from 'node:child_process';

const CLICK = `import ctypes, sys, time
x11 = ctypes.CDLL("libX11.so.6")
xtst = ctypes.CDLL("libXtst.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
display = ctypes.c_void_p(x11.XOpenDisplay(None))
if not display:
    sys.exit("no X display to click on")
x, y, button = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
xtst.XTestFakeMotionEvent(display, -1, x, y, 0)
x11.XFlush(display)
time.sleep(0.2)
for pressed in (1, 0):
    xtst.XTestFakeButtonEvent(display, button, pressed, 0)
    x11.XFlush(display)
    time.sleep(0.05)
x11.XCloseDisplay(display)
`;

const pointer = (display, x, y, button) =>
  execFileSync('/usr/bin/python3', ['-c', CLICK, String(Math.round(x)), String(Math.round(y)), String(button)], {
    env: { ...process.env, DISPLAY: display },
  });

/** Clicks the real pointer's first button at (x, y) of the screen of `display`. */
export function clickOnScreen(display, x, y) {
  pointer(display, x, y, 1);
}

/** Turns the wheel down a notch with the real pointer at (x, y) of the screen of `display`. */
export function scrollOnScreen(display, x, y) {
  pointer(display, x, y, 5);
}

/**
 * An X server of one window's own, so that the real pointer clicks that window and no other: the
 * suite's files run side by side on the runner's display, their windows stacked at one place.
 * Answers { display, close }.
 */
export async function privateScreen() {
  const server = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1600x1000x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  const number = await new Promise((found, failed) => {
    let told = '';
    server.stdio[3].on('data', (chunk) => {
      told += chunk;
      if (told.includes('\n')) found(told.trim());
    });
    server.once('error', failed);
    server.once('exit', () => failed(new Error('Xvfb ended before it named its display')));
  });
  return {
    display: `:${number}`,
    close: () => {
      if (server.exitCode === null) server.kill('SIGKILL');
    },
  };
}
