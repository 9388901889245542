// SPDX-License-Identifier: GPL-2.0-or-later
// The built-in scenario "demo": about three minutes of a busy control
// channel of network 0x0509, a move to the control channel of a second
// network 0x19A9, and back. Its calls have durations (for=), which only
// the simulated receiver (--rig) hears, on their traffic channels.
#include "scenario.h"

namespace {

const char DEMO[] = R"(# Network 0x0509, control channel 12, a fleet with prefix 32.
sys 0x0509
repeat 40 aloha                              # idle: aloha invitations
req pfix=32 ident1=1305                      # ahoy to the called unit
ack func=1 pfix=32 ident1=1305 ident2=1201   # intermediate: call in progress
repeat 6 aloha
repeat 2 gtc voice pfix=32 ident1=1305 ident2=1201 chan=17 for=20
repeat 90 aloha
req pfix=32 ident1=2044
ack func=0 pfix=32 ident1=2044 ident2=1410   # general acknowledgement
repeat 4 aloha
repeat 2 gtc data pfix=32 ident1=2044 ident2=1410 chan=23 for=6
repeat 70 aloha
misc func=1 pfix=32 ident1=1305 chan=17      # call maintenance on channel 17
repeat 60 aloha
shortdata pfix=32 ident1=1620 param=0x1a2b3
repeat 30 aloha
ack func=2 pfix=32 ident1=1777 ident2=1502   # call queued
repeat 50 aloha
cleardown chan=23 cont=12                    # the data call ends
repeat 40 aloha
repeat 2 gtc voice pfix=32 ident1=1777 ident2=1502 chan=23 for=15
repeat 80 aloha
ack func=5 pfix=32 ident1=1 ident2=1888      # emergency call to the dispatcher
repeat 3 gtc voice pfix=32 ident1=1 ident2=1888 chan=31 for=25
repeat 60 aloha
single pfix=32 ident1=1201 func=2 param=0x00400
repeat 40 aloha
cleardown chan=17 cont=12
repeat 30 aloha
req pfix=32 ident1=3001
ack func=4 pfix=32 ident1=3001 ident2=1410   # called unit unavailable
repeat 50 aloha
ack func=3 pfix=32 ident1=2500 ident2=1620   # message rejected
repeat 30 aloha
req func=1 pfix=32 ident1=1999
repeat 40 aloha
ack func=6 pfix=32 ident1=1999 ident2=1305   # try on given address
repeat 30 aloha
cleardown chan=31 cont=12
repeat 20 aloha
ack func=7 pfix=32 ident1=2044 ident2=1777   # call back
repeat 50 aloha
misc func=0 pfix=32 ident1=0
repeat 30 aloha
cleardown chan=23 cont=12
repeat 40 aloha
misc func=3 pfix=32 ident1=0 chan=44         # move to control channel 44
repeat 4 aloha
silence 1.5

# Network 0x19A9, control channel 44, alternate sync, a fleet with prefix 96.
sys 0x19A9 sync=3b28
repeat 60 aloha
req pfix=96 ident1=402
ack func=1 pfix=96 ident1=402 ident2=515
repeat 4 aloha
repeat 2 gtc voice pfix=96 ident1=402 ident2=515 chan=52 for=15
repeat 80 aloha
shortdata pfix=96 ident1=733 param=0x00123
repeat 40 aloha
ack func=2 pfix=96 ident1=610 ident2=733
repeat 50 aloha
repeat 2 gtc data pfix=96 ident1=610 ident2=733 chan=58 for=8
repeat 70 aloha
misc func=1 pfix=96 ident1=402 chan=52
repeat 60 aloha
ack func=5 pfix=96 ident1=1 ident2=811       # emergency
repeat 3 gtc voice pfix=96 ident1=1 ident2=811 chan=60 for=10
repeat 50 aloha
cleardown chan=52 cont=44
repeat 30 aloha
cleardown chan=58 cont=44
repeat 40 aloha
cleardown chan=60 cont=44
repeat 30 aloha
misc func=3 pfix=96 ident1=0 chan=12         # move back to control channel 12
repeat 4 aloha
silence 1.5

# Back on network 0x0509.
sys 0x0509
repeat 50 aloha
req pfix=32 ident1=1502
ack func=0 pfix=32 ident1=1502 ident2=1201
repeat 4 aloha
repeat 2 gtc voice pfix=32 ident1=1502 ident2=1201 chan=19 for=5
repeat 60 aloha
cleardown chan=19 cont=12
repeat 40 aloha
)";

}  // namespace

const char *scenario_demo()
{
    return DEMO;
}
