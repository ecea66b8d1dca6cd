// tarsimel-robot: a stand-in for the real robot. It answers the robot's
// serial command protocol on a pseudo-terminal while it moves a simulated
// robot in world 1 of an experiment, so that everything the program does in
// real-robot mode can be tried without the robot.
//
// Protocol. A command is a line ending in a carriage return (a line feed is
// accepted too); every reply is one line that begins with the command's
// letter in lower case and ends in a line feed:
//
//   command        reply                      meaning
//   A,a,b,c        "a"                        link check (--answer-open)
//   D,l,r          "d"                        wheel speeds l and r
//   E              "e,l,r"                    the wheel speeds
//   N              "n,v0,...,v7"              infrared proximity, 0..1023
//   O              "o,v0,...,v7"              ambient light, 0..1023
//   I,5            "i,g"                      ground: 1000 on a target area, else 100
//   I,k (k != 5)   "i,0"
//   T,2,S          "t,2,s,p0,...,p31"         camera pixels, 0..255
//   T,2,P          "t,2,p,q"                  camera peak position, 0..63
//   T,1,G          "t,1,g,b"                  gripper light barrier, 0..255
//   T,1,D,x        "t,1,d"                    gripper closed (1) or open (0)
//   T,1,E,x        "t,1,e"                    arm position (250 down .. 160 up)
//   T,1,... / T,2,... otherwise  "t,1" / "t,2"
//   anything else  "z"
//
// Motion. Time advances by the real time between two commands, or by
// --step-ms per command. Every 100 ms of it is one movement step with the
// current wheel speeds l, r (clamped to -12..12), from the motor table:
//
//   g = motor[l + 12][r + 12][0]        rotation, degrees
//   h = motor[l + 12][r + 12][1] x 10   distance
//   x' = xproj(x, h, dir), y' = yproj(y, h, dir), dir' = dir + g in [0, 360)
//
// A step is refused when it ends nearer than 27.5 to a wall (its reference
// point as in the simulator), a round obstacle's edge or a small round
// obstacle's edge and comes nearer than before: the robot stalls at
// obstacles but can back away from them.
//
// Infrared and light: the simulator's table lookup. For each wall, round
// obstacle and small round obstacle within range(T) = initdist + nturns x
// interdist + 27.5 of its table T, at edge distance d and relative bearing
// rel = angle_diff(bearing, dir):
//
//   t = trunc(max(d - 27.5, initdist) - initdist) / interdist
//   reading[k] += T.rows[t][floor(rel / 2) x 8 + k]
//
// and for each light within initdist + nturns x interdist + 27 of the centre
// (c the centre distance): t = trunc(max(c - 27, initdist) / interdist), the
// same sum over the light table. Each sum is clamped to 0..1023.
//
// Camera: 32 pixels over 36 degrees centred on the heading, pixel 0 at the
// left end (dir + 18), pixel k looking at dir + 18 - (k + 0.5) x 36 / 32.
// A pixel shows round(255 x colour) (colour clamped to 0..1) of the nearest
// landmark whose arc covers its direction (arcs as the simulated camera
// paints them: the diameter of a disc across the line of sight, the ends of
// a bar), 0 where none does. The peak position is 2 x the index of the first
// brightest pixel.
//
// Gripper: the light barrier reads 200 when the arm is down (position 200 or
// more) and a small round obstacle's centre lies within 50 of the reach
// point 72.5 ahead, or while the gripper holds an object; else 30; --barrier
// fixes it. Closing the gripper ("T,1,D,1") on such an object takes it (the
// sensors no longer see it); opening it ("T,1,D,0") puts it down at the
// reach point.
//
// Sampling (--sample KIND): the robot stands in front of one object of KIND
// (wall, round, small, light) at edge distance D (--distance, default the
// model table's first distance: 5, or 0 for a light) and does not drive.
// Each turning command (D,-v,v with v != 0) turns it by 2 degrees, so that
// the object lies at bearing 2r when step r of a turn reads the sensors, as
// the tables' row r expects; the stop command D,0,0 after a turn ends it, and
// the robot is moved back by I (--interval, default 2, or 20 for a light)
// for the next turn, as a person moving the robot would. Readings come from
// the model of world/table_model.h: N gives ir_readings(KIND, D, 2r) for an
// obstacle and zeros for a light, O gives light_readings(D + 27, 2r) for a
// light and zeros otherwise, so a sampled table is the generated one.
//
// Misbehaviour for tests: --no-camera and --no-gripper answer the module's
// requests with "z"; --silent-after N answers only the first N commands;
// --no-linefeed leaves the line feed out; --garbage answers every command
// but "A" with a line that matches no pattern ("#?,garbage,-"); --answer-open
// TEXT answers "A" with TEXT.
#pragma once

#include <csignal>
#include <cstdio>

#include "world/tables.h"
#include "world/world.h"

struct standin_options {
    char env[512] = "world1.env"; // world 1 of this file's series
    char tables[512] = ".";       // directory of the sample and motor tables
    int has_pose = 0;
    float x = 0.0f, y = 0.0f;
    double dir = 0.0;
    int step_ms = 0; // time per command; 0: real time
    int no_camera = 0;
    int no_gripper = 0;
    long silent_after = -1; // commands answered before going silent; -1: all
    int no_linefeed = 0;
    int garbage = 0;
    char answer_open[128] = "a";
    int barrier = -1;            // fixed barrier reading; -1: from the arena
    char log[512] = "";          // every command received, one per line
    char link[512] = "";         // symbolic link to the device
    int sample_kind = 0;         // sampling: 1 wall, 2 round, 3 small, 4 light; 0 off
    double sample_distance = -1; // first edge distance; -1: the model table's
    double sample_interval = -1; // step between turns; -1: the model table's
};

struct standin {
    standin_options opt;
    world w = {};
    sample_tables tables;

    // the simulated robot
    float x = 0.0f, y = 0.0f;
    double dir = 0.0;
    int left = 0, right = 0; // wheel speeds of the last D command
    int arm = 160;           // arm position of the last T,1,E command
    int closed = 0;          // gripper closed
    int holding = -1;        // index of the small round obstacle held, -1 none

    double sample_d = 0.0; // sampling: edge distance of this turn
    int sample_steps = 0;  // sampling: turning commands of this turn

    double pending_ms = 0.0; // time not yet turned into movement steps
    long commands = 0;       // commands received
};

constexpr double standin_step_ms = 100.0;

// Reads the command line. 0: run; 1: --help or --version was asked (the
// text printed on out); -1: a bad option, with the reason in message.
int parse_standin_options(int argc, char** argv, standin_options& opt, FILE* out, char* message, int message_size);

// Loads world 1 of opt.env, the four sample tables and the motor table from
// opt.tables, and places the robot (--pose, else the first starting
// position, else the middle of the arena heading 0). Faults are fatal.
void standin_load(standin& s);

// Places the robot as standin_load does, from the loaded world.
void standin_place(standin& s);

// Lets ms milliseconds pass: movement steps at the current wheel speeds.
void standin_advance(standin& s, double ms);

// The reply to one command (without its carriage return), line feed
// included unless --no-linefeed. Its length, or -1 when the stand-in stays
// silent. Counts the command.
int standin_answer(standin& s, const char* command, char* reply, int reply_size);

// The readings the stand-in reports at its current pose.
void standin_infrared(const standin& s, int out[8]);
void standin_light(const standin& s, int out[8]);
void standin_camera(const standin& s, int pixels[32]);
int standin_ground(const standin& s);
int standin_barrier(const standin& s);

// Serves commands from fd until stop becomes non-zero or fd fails: reads
// command lines, writes each to log (when given), advances the time and
// writes the replies. Returns 0 when stopped, -1 when fd failed.
int standin_serve(standin& s, int fd, FILE* log, const volatile std::sig_atomic_t* stop);
