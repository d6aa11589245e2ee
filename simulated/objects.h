// The simulated platform objects, one header for each family of interfaces.
#pragma once

#include "control_objects.h"
#include "endpoint_objects.h"
#include "topology_objects.h"
