// robots_check ROBOTS_FILE AGENT: the rules of the file for the agent's
// product token, asked for each path read (one a line): "allow" or
// "disallow". The differential run against another parser drives it.
#include "crawl/RobotsRules.h"

#include <fstream>
#include <iostream>
#include <sstream>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: robots_check ROBOTS_FILE AGENT\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream body;
    body << in.rdbuf();
    const lt::RobotsRules rules = lt::RobotsRules::parse(body.str(), lt::productToken(argv[2]));
    std::string path;
    while (std::getline(std::cin, path))
        std::cout << (rules.allows(path) ? "allow" : "disallow") << '\n';
    return 0;
}
