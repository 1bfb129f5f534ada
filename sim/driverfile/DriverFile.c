/* The stand-in driver has no code to run: its version resource is all the
   system report reads. */
int tvx_sim_driver_file_marker = 1;
