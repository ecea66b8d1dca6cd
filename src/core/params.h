// The parameter set of an experiment (sections general, ev, life, display)
// and the pop section each individual record holds (net/individual.h
// derives from pop_params). Each field has its row in core/param_table.
#pragma once

struct params {
    // general
    int npops = 0;      // populations, 1 or 2
    int nreprod = 0;    // individuals of a generation that reproduce
    int noffspring = 0; // offspring of each reproducing individual
    int oppgens = 0;    // earlier generations kept as opponents
    int curpop = 0;     // population shown and edited by the dialogs
    int popsize = 0;    // nreprod x noffspring, set by compute_architecture

    // ev
    int ngenerations = 0;
    int startgen = 0;
    int mutation = 2; // percent per gene bit
    int seed = 0;
    int savebest = 1;
    int nreplications = 0;
    int halloffame = 0;
    int real_robot = 0;
    int comport = 2;
    int baudrate = 38400;

    // life
    int nepochs = 0;
    int nsweeps = 0;
    int timelap = 1; // movement steps per cycle
    int saveerror = 0;
    float learnrate = 0.2f;
    float noise = 0.0f;
    int fixedstart = 0;
    int nobreak = 0;
    int stopcrash = 0;
    int randsround = 0;
    int randround = 0;
    int startonfood = 0;
    int startfrontal = 0;
    int startfar = 0;
    int targetreappears = 0;
    int randtareas = 0;
    int altwalls = 0;
    int nworlds = 1;

    // display
    int drawind = 0;
    int drawtrace = 0;
    int drawinfrared = 0;
    int drawlights = 0;
    int drawcamera = 0;
    int drawsensors = 0;
    int drawinputs = 0;
    int drawoutputs = 0;
    int drawhiddens = 0;
    int drawfitness = 0;
    int drawerror = 0;
    int drawperceived = 0;
    int drawteaching = 0;
    int allepochs = 0;
    int allpops = 0;
    int drawdata = 0;
    int drawweights = 0;
    int pause = 0;       // milliseconds per cycle while drawing
    int dispscale = 999; // percent; 999 fits the view to the window
    int noendcheck = 0;  // read, never written
    int drawrelpos = 0;  // dialog only, never in the file
    int blackwhite = 0;  // dialog only, never in the file
};

// The pop section: the architecture and sensors of one population.
struct pop_params {
    int nlayers = 0;  // layers, input and output included
    int nhiddens = 0; // units of every hidden layer
    float wrange = 10.0f;
    int ffunction = 0;
    int ninout = 0;
    int ncamera = 0;
    int camangle = 0;
    int ninfrared = 0; // 0, 4, 6 or 8
    int lightsens = 0;
    int ground = 0;
    int camera5 = 0;
    int camera5b = 0;
    int opponent = 0;
    int lightbarrier = 0;
    int battery = 0;
    int lightfb = 0;
    int elman = 0;
    int motmemory = 0;
    int wheels = 0;
    int gripper = 0;
    int emodularity = 0; // 0 or 2
    int autoteach = 0;
    int hebbian = 0;
    int randomw = 0;
    int fixed = 0;
};

// Limits that keep every fixed array in bounds; a configuration beyond them
// is refused when it is read.
constexpr int max_pops = 2;
constexpr int max_popsize = 1000;

// Copies the next token of source (up to delimiter or newline) into dest,
// consumes the token and its terminator from source; returns its length.
// dest must hold at least strlen(source) + 1 characters.
int next_token(char* dest, char* source, char delimiter);
