// What a run keeps of its own while it goes on, apart from the parameters
// it was configured with: a command sets it up from the parameters when it
// starts, and nothing copies it back into them.
#pragma once

struct run_state {
    // The seed now running: the first seed plus the replication's place,
    // and in a tournament the seed of the run whose best individuals play.
    int seed = 0;
    // The display's epochs and individuals side by side, as the run lays
    // them out: the layout switches them off where panels take the room.
    int allepochs = 0;
    int allpops = 0;
};
