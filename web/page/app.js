// The page: one module a section.
import { setup_design } from '/design.js';
import { setup_simulate } from '/simulate.js';
import { setup_search } from '/search.js';
import { setup_build } from '/build.js';

setup_design();
setup_simulate();
setup_search();
setup_build();
