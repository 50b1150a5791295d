// The network page: the latency card with its sparkline, the DNS provider card with the cache
// flush, the connection card, the DNS tools card (resolver comparison, custom addresses, DNS over
// HTTPS) and the six network switches in two columns. Everything it shows comes from the network
// model and the tweaks model's network toggles; its clicks start the network model's jobs and
// nothing here waits for the machine. UI thread only.
#pragma once

namespace network {
class Model;
}
namespace tweaks {
class Model;
}

// Draws the page at the current cursor, `width` pixels wide (page 3 of the main frame).
void drawNetworkPage(network::Model& net, tweaks::Model& tweaks, float width);
// The frame driver's network step: ticks the model with the GUI time and posts the toasts of
// what finished on this frame.
void tickNetworkPage(network::Model& net, double now);
