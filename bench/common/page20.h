// The page with 20 pictures that the viewer benchmarks load from a server on 127.0.0.1: each
// picture a PNG of random pixels (so it does not shrink to nothing), made from fixed seeds.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace bench {

constexpr int kPage20Images = 20;
constexpr int kPage20ImageSide = 64;

// An HTTP/1.0 200 response with Content-Type and Content-Length.
std::string Response(const std::string& type, const std::string& body);

struct Site {
    std::vector<std::string> paths;  // the page first, then the images in page order
    std::map<std::string, std::string> responses;
};

// "/page.html", titled "Twenty pictures", and "/img/picture<i>.png".
Site MakePage20Site();

}  // namespace bench
